#pragma once
// Skin bitmaps by resource number, drawn from the SVG files "<number>-<what>.svg"
// compiled into the program. The SVG's own size is the skin's size in logical pixels; each
// is rendered at the device pixel ratio it is drawn at (sharp at 1.5x and 2x, not a 1x
// bitmap blown up) and cached per ratio.
#include <QPixmap>
#include <QSize>

namespace kelvo::skins {

// A null pixmap when no skin has that number (or number is 0). The pixmap has Size() x
// ratio device pixels and that device pixel ratio set.
QPixmap Pixmap(int number, qreal ratio = 1.0);
// The left `width` logical pixels of the skin, whole height, at the ratio: for a skin the
// same in every column, drawn tiled instead of held whole (a window background at 2x is
// 13 MB whole).
QPixmap LeftColumns(int number, int width, qreal ratio = 1.0);
// The skin's size in logical pixels; empty when there is none.
QSize Size(int number);
bool Exists(int number);
// Every skin number compiled in, ascending.
QList<int> Numbers();

} // namespace kelvo::skins
