#pragma once
// Texts the curve view draws again and again (band numbers, "H", "L"): each is laid out once
// and then drawn from its layout, placed in its box exactly where
// QPainter::drawText(rect, flags, text) would put it. A text that changes with every drag
// step (the shown band's description) is measured here but drawn plainly: laying out a
// static text costs several times what drawing it once does.
#include <QFont>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <cstdint>

class QPainter;

namespace kelvo {

class CachedText {
public:
    explicit CachedText(QFont font, int capacity = 64) : font_(std::move(font)), capacity_(capacity) {}

    // The same flags drawText takes: one horizontal and one vertical alignment.
    void Draw(QPainter& p, const QRect& box, int flags, const QString& text);
    // Drawn as drawText draws it, with no layout kept: for a text seldom drawn twice.
    void DrawOnce(QPainter& p, const QRect& box, int flags, const QString& text);
    // Where Draw puts the text's line box: what it may paint, give or take a pixel.
    QRectF Bounds(const QRect& box, int flags, const QString& text);
    // Layouts made since construction (to see the cache works).
    int Layouts() const { return layouts_; }

private:
    struct Entry {
        QSizeF size;
        QStaticText text; // laid out when first drawn
        bool laidOut = false;
        std::uint64_t used = 0;
    };
    Entry& Get(const QString& text);
    QPointF Origin(const QRect& box, int flags, const QSizeF& size) const;
    void UseFont(QPainter& p) const;

    QFont font_;
    int capacity_;
    int layouts_ = 0;
    std::uint64_t clock_ = 0;
    QHash<QString, Entry> entries_;
};

} // namespace kelvo
