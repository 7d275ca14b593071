// How the curve view paints during a drag: every move writes the record at once, while the
// paints of a burst of moves come together in one, and only the plot is painted again.
#include <QtTest>

#include "model/ImageOps.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/EqGeometry.h"

using namespace kelvo;

namespace {

// Counts the view's paints and keeps the region of the last one.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            last = static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion last;
};

void Send(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

class ViewPaintTest : public QObject {
    Q_OBJECT
private slots:
    void aBurstOfMovesIsOnePaintOfThePlot();
};

void ViewPaintTest::aBurstOfMovesIsOnePaintOfThePlot()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CFStatic view(sets);
    view.resize(700 + kPlotLeft + kPlotRightMargin, 240 + kPlotTop + kPlotBottomMargin);
    view.InitPlot();
    view.LayoutSets(0);
    view.SelectView(0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    CFilter& band = *view.BandSet()->GetAt(3);
    band.SetType(BandPeaking);
    band.SetFreqCode(150);
    band.SetGainCode(150);
    QCoreApplication::processEvents();

    PaintCounter counter;
    view.installEventFilter(&counter);
    const QPoint grab = band.MarkerCentre();
    Send(view, QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    counter.paints = 0;

    int lastFreq = band.Band()->Freq;
    for (int step = 1; step <= 10; ++step) {
        Send(view, QEvent::MouseMove, grab + QPoint(6 * step, 0), Qt::NoButton, Qt::LeftButton);
        // The record follows the pointer at every move, before any paint.
        QVERIFY2(band.Band()->Freq > lastFreq, qPrintable(QString::number(step)));
        lastFreq = band.Band()->Freq;
    }
    QCOMPARE(counter.paints, 0);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
    QCOMPARE(counter.last.boundingRect(), view.PlotRect());

    // Letting go repaints the plot once more, in its at-rest way.
    Send(view, QEvent::MouseButtonRelease, grab + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 2);
}

QTEST_MAIN(ViewPaintTest)
#include "view_paint_test.moc"
