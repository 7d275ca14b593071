#pragma once
// The console's own colours for every palette role and group. The window and each page
// set it, so a dark (or any other) desktop theme never reaches the skinned faces: light
// theme text on the fixed light page face would be unreadable.
#include <QColor>
#include <QPalette>

namespace kelvo {

// The face behind the pages' controls.
inline QColor PageFaceColour() { return QColor(0xF0, 0xF0, 0xF0); }

QPalette ConsolePalette();

} // namespace kelvo
