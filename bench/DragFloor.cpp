// The platform's own share of a drag step: the same harness as the console's step (a
// private X server, XTest motion, the XDamage notice) driving a plain widget that repaints
// as many pixels per motion with one opaque fill. Whatever that takes is the X server's,
// Qt's event delivery, the backing store's and the notice's; what the console's step takes
// above it is the console's.
#include "DragFloor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "XDriver.h"

namespace kelvo::bench {

namespace {

// Repaints a square of the given area around each motion, black and grey in turn.
class FillView : public QWidget {
public:
    explicit FillView(int side, QWidget* parent) : QWidget(parent), side_(side)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override
    {
        ++moves;
        const QPoint at = e->position().toPoint();
        box_ = QRect(at.x() - side_ / 2, at.y() - side_ / 2, side_, side_).intersected(rect());
        update(box_);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        shade_ = !shade_;
        p.fillRect(e->rect(), shade_ ? QColor(40, 40, 40) : Qt::black);
    }

private:
    int side_;
    QRect box_;
    bool shade_ = false;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

double FloorStepNs(const FloorSetup& s, std::string& why)
{
    QWidget window;
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.resize(s.window);
    window.move(0, 0);
    const int side = std::max(8, int(std::lround(std::sqrt(double(s.pixelsPerStep)))));
    auto* view = new FillView(side, &window);
    view->setGeometry(s.plot);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        why = "the floor's window was never shown";
        return -1;
    }
    XDriver x;
    if (!x.Open(why))
        return -1;
    x.Watch(window.winId());
    QSocketNotifier wakes(x.Fd(), QSocketNotifier::Read);
    QObject::connect(&wakes, &QSocketNotifier::activated, [] {});
    const qreal dpr = window.devicePixelRatioF();
    const QRect onScreen((QPointF(s.plot.topLeft()) * dpr).toPoint(), (QSizeF(s.plot.size()) * dpr).toSize());
    const auto waitFor = [&](auto done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(x.Queued() ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
        }
        return true;
    };
    const QPoint centre = s.plot.center();
    const auto native = [&](QPoint p) { return (QPointF(p) * dpr).toPoint(); };
    // Onto the plot, from a pixel away (see the console's press), until the view sees it.
    x.Move(native(centre).x() - 1, native(centre).y() - 1);
    x.Sync();
    QCoreApplication::processEvents();
    x.Move(native(centre).x(), native(centre).y());
    if (!waitFor([&] { return view->moves > 0; }, 3000)) {
        why = "the floor's view never saw the pointer";
        return -1;
    }
    std::vector<double> steps;
    QElapsedTimer sinceStep;
    sinceStep.start();
    for (int i = 0; i < s.steps; ++i) {
        // A display frame between steps, as the console's steps have.
        waitFor([&] { return sinceStep.nsecsElapsed() >= s.gapNs; }, 1000);
        x.Sync();
        x.TakeDamage(onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
        const int k = i % 64;
        const QPoint at = native(centre + QPoint((k % 16) * 3 - 24, (k / 16) * 5 - 8));
        QElapsedTimer t;
        t.start();
        x.Move(at.x(), at.y());
        const bool drawn = waitFor(
            [&] { return x.TakeDamage(onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height()); }, 2000);
        if (!drawn) {
            why = "a move brought the floor's view no screen update";
            return -1;
        }
        steps.push_back(double(t.nsecsElapsed()));
        sinceStep.start();
    }
    return Median(steps);
}

} // namespace kelvo::bench
