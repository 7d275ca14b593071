#include "ui/controls/Zoom.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo::zoom {
namespace {

constexpr const char* kZoomProperty = "kelvoZoom";
constexpr const char* kPaintsZoomedProperty = "kelvoPaintsZoomed";
constexpr const char* kTemplateSizeProperty = "kelvoTemplateSize";
constexpr const char* kFitsOwnFontProperty = "kelvoFitsOwnFont";

// A standard control lays out what it holds itself: its inner widgets are not ours to move.
bool IsComposite(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QTabWidget*>(w) || qobject_cast<const QLabel*>(w);
}

// Controls that lay out their own text from their font.
bool LaysOutText(const QWidget* w)
{
    if (w->property(kPaintsZoomedProperty).toBool())
        return false;
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QFont ScaledFont(QFont f, qreal z)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelSize() * z))));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * z);
    return f;
}

int Edge(int v, qreal z) { return static_cast<int>(std::lround(v * z)); }

} // namespace

qreal Of(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kZoomProperty);
        if (v.isValid())
            return v.toDouble();
        if (p->isWindow())
            break;
    }
    return 1.0;
}

QSize TemplateSize(const QWidget* w)
{
    const QVariant v = w->property(kTemplateSizeProperty);
    return v.isValid() ? v.toSize() : w->size();
}

QRectF TemplateRect(const QWidget* w)
{
    const qreal z = Of(w);
    return {0, 0, w->width() / z, w->height() / z};
}

QPointF ToTemplate(const QWidget* w, QPointF pixels) { return pixels / Of(w); }

QRect Begin(QPainter& p, const QWidget* w)
{
    const qreal z = Of(w);
    if (z == 1.0)
        return w->rect();
    p.scale(z, z);
    return QRect(0, 0, static_cast<int>(std::lround(w->width() / z)), static_cast<int>(std::lround(w->height() / z)));
}

QRect Scaled(const QRect& r, qreal z)
{
    if (z == 1.0)
        return r;
    const int x0 = Edge(r.x(), z), y0 = Edge(r.y(), z);
    return {x0, y0, Edge(r.x() + r.width(), z) - x0, Edge(r.y() + r.height(), z) - y0};
}

void SetPaintsZoomed(QWidget* w) { w->setProperty(kPaintsZoomedProperty, true); }

void SetFitsOwnFont(QWidget* w) { w->setProperty(kFitsOwnFontProperty, true); }

Tree::Tree(QWidget* root) : QObject(root), root_(root)
{
    root_->setProperty(kZoomProperty, 1.0);
    root_->installEventFilter(this);
    for (QWidget* child : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        Adopt(child);
}

Tree::~Tree() = default;

void Tree::SetZoom(qreal z)
{
    if (z <= 0 || z == zoom_)
        return;
    zoom_ = z;
    root_->setProperty(kZoomProperty, z);
    // Widgets added since the last look are taken in at their zoom-1 geometry first.
    if (scanQueued_)
        Scan();
    // Over a copy of the keys: applying may show, polish and so take in more widgets.
    // What is hidden (the other pages) follows when it is shown: a resize by hand then
    // costs what the page in sight holds.
    const QList<const QObject*> keys = entries_.keys();
    for (const QObject* key : keys) {
        const auto it = entries_.find(key);
        if (it == entries_.end())
            continue;
        auto* w = static_cast<QWidget*>(const_cast<QObject*>(key));
        if (!root_->isAncestorOf(w)) {
            entries_.erase(it); // moved out of the tree: no longer ours
            continue;
        }
        if (!w->isVisibleTo(root_))
            continue;
        Sync(w, it.value());
        Apply(w, it.value(), true);
    }
    root_->update();
}

void Tree::Scan()
{
    scanQueued_ = false;
    for (QWidget* child : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        Adopt(child);
}

QRect Tree::TemplateGeometry(const QWidget* w) const
{
    const auto it = entries_.constFind(w);
    return it == entries_.constEnd() ? w->geometry() : it->base;
}

void Tree::Watch(QWidget* w)
{
    if (w->isWindow())
        return;
    // Installing twice would only move the filter to the front.
    w->removeEventFilter(this);
    w->installEventFilter(this);
}

void Tree::Adopt(QWidget* w)
{
    if (!w || w == root_ || w->isWindow())
        return;
    AdoptOne(w);
    if (IsComposite(w))
        return;
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        Adopt(child);
}

void Tree::AdoptOne(QWidget* w)
{
    if (entries_.contains(w))
        return;
    Watch(w);
    Entry e;
    e.base = e.applied = w->geometry();
    e.fixed = w->minimumSize() == w->maximumSize();
    e.scalesFont = LaysOutText(w);
    e.ownFont = w->testAttribute(Qt::WA_SetFont);
    e.baseFont = w->font();
    if (!e.ownFont) {
        // An inherited font may already be a zoomed parent's: take the parent's zoom-1 font.
        for (QWidget* p = w->parentWidget(); p && p != root_; p = p->parentWidget()) {
            const auto it = entries_.constFind(p);
            if (it != entries_.constEnd() && it->scalesFont) {
                e.baseFont = it->baseFont;
                break;
            }
        }
    }
    connect(w, &QObject::destroyed, this, [this](QObject* o) { entries_.remove(o); });
    auto& stored = entries_[w] = e;
    if (zoom_ != 1.0)
        Apply(w, stored, true);
}

void Tree::Sync(QWidget* w, Entry& e)
{
    if (applying_ == w)
        return;
    const QRect g = w->geometry();
    if (g == e.applied)
        return;
    if (g.topLeft() != e.applied.topLeft())
        e.base.moveTopLeft(g.topLeft());
    if (g.size() != e.applied.size()) {
        e.base.setSize(g.size());
        e.fixed = w->minimumSize() == w->maximumSize();
        if (w->property(kTemplateSizeProperty).isValid())
            w->setProperty(kTemplateSizeProperty, e.base.size());
    }
    e.applied = g;
}

void Tree::Apply(QWidget* w, Entry& e, bool fonts)
{
    QWidget* const outer = applying_;
    applying_ = w;
    const QRect g = Scaled(e.base, zoom_);
    if (e.fixed) {
        w->setMinimumSize(g.size());
        w->setMaximumSize(g.size());
    }
    w->setGeometry(g);
    if (fonts && e.scalesFont && (zoom_ != 1.0 || e.fontZoomed)) {
        if (zoom_ != 1.0)
            w->setFont(ScaledFont(e.baseFont, zoom_));
        else
            w->setFont(e.ownFont ? e.baseFont : QFont()); // an empty font inherits again
        e.fontZoomed = zoom_ != 1.0;
        e.appliedFont = w->font();
    }
    e.applied = w->geometry();
    if (fonts)
        e.zoom = zoom_;
    if (zoom_ != 1.0 || w->property(kTemplateSizeProperty).isValid())
        w->setProperty(kTemplateSizeProperty, e.base.size());
    applying_ = outer;
}

bool Tree::FontZoomed(const QWidget* w) const
{
    const auto it = entries_.constFind(w);
    return it != entries_.constEnd() && it->fontZoomed;
}

void Tree::FlushLater(QWidget* w)
{
    pending_.append(w);
    if (flushQueued_)
        return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, &Tree::Flush, Qt::QueuedConnection);
}

void Tree::Flush()
{
    flushQueued_ = false;
    const QList<QPointer<QWidget>> pending = std::exchange(pending_, {});
    for (const QPointer<QWidget>& w : pending) {
        if (!w)
            continue;
        const auto it = entries_.find(w.data());
        if (it == entries_.end())
            continue;
        Sync(w, it.value());
        const bool fonts = std::exchange(it->fontDirty, false);
        if (fonts || w->geometry() != Scaled(it->base, zoom_))
            Apply(w, it.value(), fonts);
    }
}

void Tree::ScanLater()
{
    if (scanQueued_)
        return;
    scanQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (scanQueued_)
                Scan();
        },
        Qt::QueuedConnection);
}

bool Tree::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Still being made: it is taken in when polished, or by the next scan at the latest.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            child && (w == root_ || !IsComposite(w))) {
            Watch(child);
            ScanLater();
        }
        break;
    case QEvent::Polish:
        if (w != root_ && !entries_.contains(w) && (w->parentWidget() == root_ || entries_.contains(w->parentWidget())))
            Adopt(w);
        break;
    case QEvent::Show:
        // Hidden when the zoom changed: shown now at the zoom there is.
        if (const auto it = entries_.find(w); it != entries_.end() && it->zoom != zoom_ && applying_ != w) {
            Sync(w, it.value());
            Apply(w, it.value(), true);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (const auto it = entries_.find(w); it != entries_.end() && applying_ != w) {
            Sync(w, it.value());
            if (zoom_ != 1.0 && w->geometry() != Scaled(it->base, zoom_))
                FlushLater(w);
        }
        break;
    case QEvent::FontChange:
        // A font the code set, or a return to the inherited one, is its zoom-1 font; not
        // one we set, nor one a zoomed parent passes down.
        if (const auto it = entries_.find(w); it != entries_.end() && applying_ != w && it->scalesFont &&
                                               !w->property(kFitsOwnFontProperty).toBool() &&
                                               !(it->fontZoomed && w->font() == it->appliedFont) &&
                                               (w->testAttribute(Qt::WA_SetFont) || !FontZoomed(w->parentWidget()))) {
            it->baseFont = w->font();
            it->ownFont = w->testAttribute(Qt::WA_SetFont);
            if (zoom_ != 1.0) {
                it->fontDirty = true;
                FlushLater(w);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace kelvo::zoom
