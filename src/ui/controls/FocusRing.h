#pragma once
// The focus indicator: a ring at least 2 px wide in the palette's highlight colour around
// whichever control of the window has the keyboard focus, whatever the control draws
// itself (skinned controls draw no focus of their own).
#include <QPointer>
#include <QWidget>

namespace kelvo {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Follows the focus inside window.
    explicit FocusRing(QWidget& window);

    // The control it rings now, or null.
    QWidget* Target() const { return target_; }
    static constexpr int kWidth = 2;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* now);
    void Place();

    QWidget& window_;
    QPointer<QWidget> target_;
};

} // namespace kelvo
