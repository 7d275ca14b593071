#include "ui/eq/CachedText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

CachedText::Entry& CachedText::Get(const QString& text)
{
    auto it = entries_.find(text);
    if (it != entries_.end()) {
        it->used = ++clock_;
        return *it;
    }
    // Descriptions come and go at every drag step; the texts drawn at every paint (the band
    // numbers) stay, as the least recently used goes first.
    if (entries_.size() >= capacity_) {
        auto oldest = entries_.begin();
        for (auto e = entries_.begin(); e != entries_.end(); ++e)
            if (e->used < oldest->used)
                oldest = e;
        entries_.erase(oldest);
    }
    Entry e;
    const QFontMetricsF fm(font_);
    // drawText aligns the line by its natural width and its line height.
    e.size = QSizeF(fm.horizontalAdvance(text), fm.height());
    e.used = ++clock_;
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

void CachedText::UseFont(QPainter& p) const
{
    // A font set again is a state change all the same; most draws follow one in this font.
    if (p.font() != font_)
        p.setFont(font_);
}

void CachedText::Draw(QPainter& p, const QRect& box, int flags, const QString& text)
{
    Entry& e = Get(text);
    if (!e.laidOut) {
        e.text = QStaticText(text);
        e.text.setTextFormat(Qt::PlainText);
        e.text.setPerformanceHint(QStaticText::AggressiveCaching);
        e.text.prepare(QTransform(), font_);
        e.laidOut = true;
        ++layouts_;
    }
    UseFont(p);
    p.drawStaticText(Origin(box, flags, e.size), e.text);
}

void CachedText::DrawOnce(QPainter& p, const QRect& box, int flags, const QString& text)
{
    UseFont(p);
    p.drawText(box, flags | Qt::TextDontClip, text);
}

QRectF CachedText::Bounds(const QRect& box, int flags, const QString& text)
{
    const Entry& e = Get(text);
    return {Origin(box, flags, e.size), e.size};
}

} // namespace kelvo
