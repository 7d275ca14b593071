// What reaches the window during a drag: the view copies its plot image into the window's
// own image row by row, so after every step the window's pixels over the plot must be the
// plot image's, and the frame around it untouched. Run at ratio 1 and again at 2.
#include <QtTest>

#include <QBackingStore>

#include "model/ImageOps.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/EqGeometry.h"
#include "ui/send_mouse.h"

using namespace kelvo;

namespace {

using test::Send;

struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            rects = static_cast<QPaintEvent*>(e)->region().rectCount();
        }
        return false;
    }
    int paints = 0;
    int rects = 0;
};

// The window's pixels under rect (view coordinates), as 32-bit opaque pixels.
QImage WindowPixels(CFStatic& view, const QRect& rect)
{
    auto* image = dynamic_cast<QImage*>(view.backingStore()->paintDevice());
    if (!image)
        return {};
    const qreal dpr = image->devicePixelRatio();
    const QRect device((QPointF(view.mapTo(view.window(), rect.topLeft())) * dpr).toPoint(), (QSizeF(rect.size()) * dpr).toSize());
    return image->copy(device).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class PlotCopyTest : public QObject {
    Q_OBJECT
private slots:
    void everyStepLeavesTheWindowShowingThePlot_data();
    void everyStepLeavesTheWindowShowingThePlot();
};

void PlotCopyTest::everyStepLeavesTheWindowShowingThePlot_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::newRow("up and right") << QPoint(9, -7);
    QTest::newRow("down and left") << QPoint(-8, 6);
}

void PlotCopyTest::everyStepLeavesTheWindowShowingThePlot()
{
    QFETCH(QPoint, step);
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CFStatic view(sets);
    view.resize(700 + kPlotLeft + kPlotRightMargin, 240 + kPlotTop + kPlotBottomMargin);
    view.InitPlot();
    view.LayoutSets(0);
    view.SelectView(0);
    CKTVEQ& set = *view.BandSet();
    for (int i = 0; i < 6; ++i) {
        set.GetAt(i)->SetType(1 + i % 3);
        set.GetAt(i)->SetFreqCode(30 + 55 * i);
        set.GetAt(i)->SetGainCode(80 + 17 * i);
        set.GetAt(i)->SetQCode(10 + 6 * i);
    }
    CFilter* band = set.GetAt(3);
    band->SetFreqCode(150);
    band->SetGainCode(150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    if (!dynamic_cast<QImage*>(view.backingStore()->paintDevice()))
        QSKIP("this platform's window is not an image");

    const QRect plot = view.PlotRect();
    // The frame outside the plot, as the first whole paint left it.
    const QImage frame = WindowPixels(view, view.rect());
    QVERIFY(!frame.isNull());

    const QPoint grab = band->MarkerCentre();
    Send(view, QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
    Send(view, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(band->leftDrag);
    QCoreApplication::processEvents();

    PaintCounter counter;
    view.installEventFilter(&counter);
    int manyRects = 0;
    for (int i = 1; i <= 10; ++i) {
        const int paints = counter.paints;
        Send(view, QEvent::MouseMove, grab + step * i, Qt::NoButton, Qt::LeftButton);
        QTRY_VERIFY(!view.MovePending());
        QTRY_VERIFY(counter.paints > paints);
        QCoreApplication::processEvents();
        manyRects += counter.rects > 1;
        const QImage shown = WindowPixels(view, plot);
        const QImage want = view.PlotImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), want.size());
        QVERIFY2(shown == want, qPrintable(QStringLiteral("step %1").arg(i)));
    }
    // The steps' regions were made of several rectangles: the banded case was exercised.
    QVERIFY(manyRects > 0);

    // Nothing of the frame was written over.
    const QImage after = WindowPixels(view, view.rect());
    const qreal dpr = view.devicePixelRatioF();
    const QRect plotDevice((QPointF(plot.topLeft()) * dpr).toPoint(), (QSizeF(plot.size()) * dpr).toSize());
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (!plotDevice.contains(x, y) && after.pixel(x, y) != frame.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("frame pixel (%1, %2) changed").arg(x).arg(y)));
    Send(view, QEvent::MouseButtonRelease, grab + step * 10, Qt::LeftButton, Qt::NoButton);
}

QTEST_MAIN(PlotCopyTest)
#include "plot_copy_test.moc"
