#pragma once
// Disabled text drawn raised: highlight one pixel down and right, shadow on top.
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>

namespace kelvo::textfmt {

inline void DrawEmbossed(QPainter& p, const QRect& r, int flags, const QString& s, const QPalette& pal)
{
    p.setPen(pal.color(QPalette::Light));
    p.drawText(r.translated(1, 1), flags, s);
    p.setPen(pal.color(QPalette::Dark));
    p.drawText(r, flags, s);
}

} // namespace kelvo::textfmt
