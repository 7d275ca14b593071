#include "ui/eq/CachedText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

const CachedText::Entry& CachedText::Get(const QString& text)
{
    auto it = entries_.find(text);
    if (it != entries_.end())
        return *it;
    // Descriptions change at every drag step; the few last ones are what comes back.
    if (entries_.size() >= capacity_)
        entries_.clear();
    Entry e;
    e.text = QStaticText(text);
    e.text.setTextFormat(Qt::PlainText);
    e.text.setPerformanceHint(QStaticText::AggressiveCaching);
    e.text.prepare(QTransform(), font_);
    const QFontMetricsF fm(font_);
    // drawText aligns the line by its natural width and its line height.
    e.size = QSizeF(fm.horizontalAdvance(text), fm.height());
    ++layouts_;
    return *entries_.insert(text, e);
}

QPointF CachedText::Origin(const QRect& box, int flags, const QSizeF& size) const
{
    qreal x = box.x();
    if (flags & Qt::AlignRight)
        x = box.x() + box.width() - size.width();
    else if (flags & Qt::AlignHCenter)
        x = box.x() + (box.width() - size.width()) / 2;
    qreal y = box.y();
    if (flags & Qt::AlignBottom)
        y = box.y() + box.height() - size.height();
    else if (flags & Qt::AlignVCenter)
        y = box.y() + (box.height() - size.height()) / 2;
    return {x, y};
}

void CachedText::Draw(QPainter& p, const QRect& box, int flags, const QString& text)
{
    const Entry& e = Get(text);
    // A font set again is a state change all the same; most draws follow one in this font.
    if (p.font() != font_)
        p.setFont(font_);
    p.drawStaticText(Origin(box, flags, e.size), e.text);
}

QRectF CachedText::Bounds(const QRect& box, int flags, const QString& text)
{
    const Entry& e = Get(text);
    return {Origin(box, flags, e.size), e.size};
}

} // namespace kelvo
