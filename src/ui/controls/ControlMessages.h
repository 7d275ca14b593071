#pragma once
// Notification numbers of the skinned controls. The controls notify through Qt signals
// named after these; the numbers stay for code that dispatches on them.
#include "model/DeviceState.h"

namespace kelvo {

enum : unsigned {
    WM_SLIDER_MOVING = WM_USER + 9425,   // posted: wParam control id, lParam raw position
    WM_SLIDER_MOVED = WM_USER + 9426,    // posted: wParam control id, lParam raw position
    WM_NUMEDIT_CHANGED = WM_USER + 9500, // sent: wParam 0, lParam control id
};

} // namespace kelvo
