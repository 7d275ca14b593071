#pragma once
// A uniform zoom of a tree of widgets laid out at fixed positions. Every widget keeps its
// geometry at zoom 1 (what the page code set); the tree shows it times the zoom. Widgets
// that draw themselves paint in their zoom-1 coordinates under a scaled painter (Begin)
// and ask for skins at ratio x zoom, so the look is the zoom-1 look, only larger or
// smaller, and sharp. Standard text controls (lists, edits, labels) get their font scaled
// instead, as they lay out their own text.
//
// Geometry the code sets later, in zoom-1 units as everywhere in the pages, is taken as
// the new zoom-1 geometry and shown zoomed; widgets added later (pages built when first
// shown) are taken in when they are polished.
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>

class QPainter;
class QWidget;

namespace kelvo::zoom {

// The zoom w is shown at: that of the zoomed tree it lies in, 1 outside any.
qreal Of(const QWidget* w);
// w's size at zoom 1: what the code last set, whatever the zoom shows.
QSize TemplateSize(const QWidget* w);
// w's rectangle in its zoom-1 coordinates.
QRectF TemplateRect(const QWidget* w);
// A point in w's pixels, in its zoom-1 coordinates.
QPointF ToTemplate(const QWidget* w, QPointF pixels);
// Scales p so that w paints in its zoom-1 coordinates; returns TemplateRect(w). At zoom 1
// the painter is left as it is.
QRect Begin(QPainter& p, const QWidget* w);
// The zoom-1 rectangle r shown at zoom z: each edge is mapped on its own, so adjacent
// widgets stay adjacent.
QRect Scaled(const QRect& r, qreal z);
// Marks w as one that paints itself zoomed: its font is left alone.
void SetPaintsZoomed(QWidget* w);
// Marks w as a text control that fits its own font to its width, from the font it is
// given: the fonts it sets itself are not zoom-1 fonts.
void SetFitsOwnFont(QWidget* w);

class Tree : public QObject {
public:
    // root's children and their children are zoomed; the root's own size is the caller's.
    explicit Tree(QWidget* root);
    ~Tree() override;

    qreal Zoom() const { return zoom_; }
    void SetZoom(qreal z);
    // Takes in w and what lies under it now; a widget already taken in is kept as it is.
    void Adopt(QWidget* w);
    // The zoom-1 geometry of a widget taken in; its geometry when it is not.
    QRect TemplateGeometry(const QWidget* w) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QRect base;    // at zoom 1
        QRect applied; // what was set last
        bool fixed = false;
        bool scalesFont = false;
        bool ownFont = false; // the font was the widget's own, not inherited
        bool fontZoomed = false;
        qreal zoom = 1.0; // what it was last shown at
        bool fontDirty = false;
        QFont baseFont;
        QFont appliedFont;
    };
    void Watch(QWidget* w);
    void AdoptOne(QWidget* w);
    // Geometry set behind our back since the last Apply becomes the zoom-1 geometry.
    void Sync(QWidget* w, Entry& e);
    // fonts: the zoom changed, not just the geometry.
    void Apply(QWidget* w, Entry& e, bool fonts);
    void ScanLater();
    void Scan();
    // Geometry or fonts the code set while zoomed are shown zoomed once it is done, so
    // that what it reads back meanwhile is what it set.
    void FlushLater(QWidget* w);
    bool FontZoomed(const QWidget* w) const;
    void Flush();

    QWidget* root_;
    qreal zoom_ = 1.0;
    QHash<const QObject*, Entry> entries_;
    QWidget* applying_ = nullptr;
    bool scanQueued_ = false;
    bool flushQueued_ = false;
    QList<QPointer<QWidget>> pending_;
};

} // namespace kelvo::zoom
