#include "ui/controls/ConsolePalette.h"

namespace kelvo {

QPalette ConsolePalette()
{
    const QColor face = PageFaceColour();
    // Light, midlight, mid, dark and shadow follow from the face.
    QPalette pal(face, face);
    const QColor black(Qt::black), white(Qt::white), grey(0x6D, 0x6D, 0x6D);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        pal.setColor(g, QPalette::Window, face);
        pal.setColor(g, QPalette::Button, face);
        pal.setColor(g, QPalette::Base, off ? face : white);
        pal.setColor(g, QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
        pal.setColor(g, QPalette::WindowText, off ? grey : black);
        pal.setColor(g, QPalette::Text, off ? grey : black);
        pal.setColor(g, QPalette::ButtonText, off ? grey : black);
        pal.setColor(g, QPalette::BrightText, white);
        pal.setColor(g, QPalette::Highlight, off ? QColor(0xC8, 0xC8, 0xC8) : QColor(0x00, 0x78, 0xD7));
        pal.setColor(g, QPalette::HighlightedText, off ? grey : white);
        pal.setColor(g, QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
        pal.setColor(g, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
        pal.setColor(g, QPalette::ToolTipText, black);
        pal.setColor(g, QPalette::Link, QColor(0x00, 0x66, 0xCC));
        pal.setColor(g, QPalette::LinkVisited, QColor(0x55, 0x1A, 0x8B));
    }
    return pal;
}

} // namespace kelvo
