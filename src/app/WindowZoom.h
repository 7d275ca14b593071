#pragma once
// The frame around the page layout: it shows the fixed layout uniformly zoomed to the
// largest size that fits the frame, centred, the rest in the header's dark colour. The
// window sizes the frame; the zoom follows (below 1 when the screen is too small, above
// 1 only when the user makes the window larger).
#include <QSize>
#include <QWidget>

#include "ui/controls/Zoom.h"

namespace kelvo {

class WindowZoom : public QWidget {
public:
    // client: laid out at templateSize; it becomes this frame's child.
    WindowZoom(QWidget* client, QSize templateSize, QWidget* parent = nullptr);

    // The smallest zoom the window can be made to.
    static constexpr qreal kMinZoom = 0.4;

    qreal Zoom() const { return tree_->Zoom(); }
    QSize TemplateSize() const { return template_; }
    // The frame's size that shows the layout at zoom z.
    QSize SizeAt(qreal z) const;
    // The largest zoom, at most 1, at which the frame fits in room.
    qreal FitZoom(QSize room) const;
    zoom::Tree& Tree() { return *tree_; }

    QSize sizeHint() const override { return template_; }
    QSize minimumSizeHint() const override { return SizeAt(kMinZoom); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();

    QWidget* client_;
    QSize template_;
    zoom::Tree* tree_;
};

} // namespace kelvo
