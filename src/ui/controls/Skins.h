#pragma once
// Skin bitmaps by resource number, drawn from the SVG files "<number>-<what>.svg"
// compiled into the program. Rendered once at the SVG's own pixel size and cached.
#include <QPixmap>
#include <QSize>

namespace kelvo::skins {

// A null pixmap when no skin has that number (or number is 0).
QPixmap Pixmap(int number);
bool Exists(int number);
// Every skin number compiled in, ascending.
QList<int> Numbers();

} // namespace kelvo::skins
