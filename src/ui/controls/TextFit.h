#pragma once
// Room for the widest text a box can show: the box keeps its template size and its font
// gives way instead, in whole pixels, so the text is whole with whatever fonts the
// machine has (Arial here, DejaVu Sans there).
#include <QFont>
#include <QString>

namespace kelvo::textfit {

// Smallest size a box's font is taken down to; a text that does not fit even then is
// shown from its first character.
constexpr int kMinPixelSize = 8;

// `base` when `widest` fits into `room` pixels, else the same font at the largest pixel
// size that makes it fit (never below kMinPixelSize).
QFont FitFont(const QFont& base, const QString& widest, int room);

} // namespace kelvo::textfit
