#pragma once
// Template positions are in dialog units of the 9-point Arial dialog font. At 96 dpi that
// font has base units of 7 x 14 pixels, so one unit is 7/4 px across and 14/8 px down.
// Fixed base units keep every page's layout identical whatever fonts the machine has.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kelvo::du {

constexpr int kBaseX = 7;
constexpr int kBaseY = 14;

// Rounds half away from zero, as the template mapping does.
constexpr int MulDivRound(int value, int num, int den)
{
    const long long p = static_cast<long long>(value) * num;
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

constexpr int X(int units) { return MulDivRound(units, kBaseX, 4); }
constexpr int Y(int units) { return MulDivRound(units, kBaseY, 8); }

inline QPoint Point(int x, int y) { return {X(x), Y(y)}; }
inline QSize Size(int w, int h) { return {X(w), Y(h)}; }
// Left, top, width, height in dialog units; each corner is mapped on its own, so
// adjacent controls stay adjacent.
inline QRect Rect(int x, int y, int w, int h)
{
    return QRect(QPoint(X(x), Y(y)), QPoint(X(x + w) - 1, Y(y + h) - 1));
}

} // namespace kelvo::du
