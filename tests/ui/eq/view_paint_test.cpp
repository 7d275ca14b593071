// How the curve view paints during a drag: moves are taken at most once a display frame,
// the last one always before the drag ends (drawn and sent), and each paint draws only
// what the step changed, leaving the plot exactly as a whole repaint would.
#include <QtTest>

#include <cstring>

#include "model/Frames.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/EqGeometry.h"
#include "ui/send_mouse.h"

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

using test::Send;

qint64 Area(const QRegion& r)
{
    qint64 a = 0;
    for (const QRect& x : r)
        a += qint64(x.width()) * x.height();
    return a;
}

// A shown music-left view with a few busy bands and a crossover, band 4 ready to drag.
struct Scene {
    Scene()
    {
        ResetImage(st);
        SyncShadowsFromEdit(st, 1);
        sets = std::make_unique<EqBandSets>(st);
        view = std::make_unique<CFStatic>(*sets);
        view->resize(700 + kPlotLeft + kPlotRightMargin, 240 + kPlotTop + kPlotBottomMargin);
        view->InitPlot();
        view->LayoutSets(0);
        view->SelectView(0);
        CKTVEQ& set = *view->BandSet();
        for (int i = 0; i < 6; ++i) {
            set.GetAt(i)->SetType(1 + i % 3);
            set.GetAt(i)->SetFreqCode(30 + 55 * i);
            set.GetAt(i)->SetGainCode(80 + 17 * i);
            set.GetAt(i)->SetQCode(10 + 6 * i);
        }
        set.GetHighPass()->SetCrossoverType(8);
        set.GetHighPass()->SetCrossoverFreqCode(20);
        view->show();
        band = set.GetAt(3);
        band->SetFreqCode(150);
        band->SetGainCode(150);
        grab = band->MarkerCentre();
    }
    bool Shown() { return QTest::qWaitForWindowExposed(view.get()); }
    void Press()
    {
        Send(*view, QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
        Send(*view, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    }
    // The plot as the paints left it, against a whole repaint of the same state.
    int DifferingPixels()
    {
        const QImage painted = view->PlotImage().copy();
        const QImage whole = view->RenderPlot();
        int n = 0;
        for (int y = 0; y < whole.height(); ++y)
            n += std::memcmp(painted.constScanLine(y), whole.constScanLine(y), size_t(whole.bytesPerLine())) != 0;
        return n;
    }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
    std::unique_ptr<CFStatic> view;
    CFilter* band = nullptr;
    QPoint grab;
};

} // namespace

class ViewPaintTest : public QObject {
    Q_OBJECT
private slots:
    void aBurstIsTakenOnceAFrameAndItsLastMoveIsDrawnAndSent();
    void eachStepPaintsOnlyWhatChanged_data();
    void eachStepPaintsOnlyWhatChanged();
    void aHiddenViewKeepsNoImagesAndComesBackWhole();
    void anotherChannelDropsTheWaitingMove();
};

void ViewPaintTest::aBurstIsTakenOnceAFrameAndItsLastMoveIsDrawnAndSent()
{
    Scene s;
    QVERIFY(s.Shown());
    s.Press();
    QVERIFY(s.band->leftDrag);
    QCoreApplication::processEvents();
    PaintCounter counter;
    s.view->installEventFilter(&counter);

    // Where the last move puts the band, from a second set dragged straight there.
    const QPoint last = s.grab + QPoint(60, -30);
    DeviceState ref;
    ResetImage(ref);
    std::memcpy(&ref.Image, &s.st.Image, sizeof ref.Image);
    EqBandSets refSets(ref);
    CFilter& twin = *refSets.Set(0).GetAt(3);
    twin.SetPlotRect(s.view->PlotRect());
    twin.BeginDrag(s.grab);
    twin.DragTo(last);

    const int appliedBefore = s.view->AppliedMoves();
    QElapsedTimer burst;
    burst.start();
    for (int step = 1; step <= 10; ++step)
        Send(*s.view, QEvent::MouseMove, s.grab + QPoint(6 * step, -3 * step), Qt::NoButton, Qt::LeftButton);
    const bool withinAFrame = burst.nsecsElapsed() < s.view->FrameIntervalNs();
    if (withinAFrame) {
        // The first move at once, the rest waits for the frame to end.
        QCOMPARE(s.view->AppliedMoves() - appliedBefore, 1);
        QVERIFY(s.view->MovePending());
    }
    // Let go before that frame is over: the last position still counts.
    Send(*s.view, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!s.view->MovePending());
    QCOMPARE(int(s.band->Band()->Freq), int(twin.Band()->Freq));
    QCOMPARE(int(s.band->Band()->Gain), int(twin.Band()->Gain));
    if (withinAFrame)
        QCOMPARE(s.view->AppliedMoves() - appliedBefore, 2);

    // Drawn: a paint follows, and the screen's plot is the final state's.
    QTRY_VERIFY(counter.paints >= 1);
    QCoreApplication::processEvents();
    QCOMPARE(s.DifferingPixels(), 0);

    // Sent: the sync engine's frames leave the processor's copy at the final codes.
    {
        std::lock_guard lock(s.st.ImageLock);
        for (int i = 0; i < 200; ++i) {
            SyncStep(s.st);
            if (s.st.SyncFrame[4] == code::MeterA || s.st.SyncFrame[4] == code::MeterB)
                break;
        }
        QCOMPARE(int(s.st.SentImage.MusicL.Eq[3].Freq), int(twin.Band()->Freq));
        QCOMPARE(int(s.st.SentImage.MusicL.Eq[3].Gain), int(twin.Band()->Gain));
    }
}

void ViewPaintTest::eachStepPaintsOnlyWhatChanged_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("frequency and gain") << QPoint(9, -7) << Qt::LeftButton;
    QTest::newRow("across, gain kept") << QPoint(11, 0) << Qt::LeftButton;
    QTest::newRow("Q by the right button") << QPoint(10, 0) << Qt::RightButton;
    QTest::newRow("high-pass crossover") << QPoint(12, 0) << Qt::NoButton; // left, on "H"
}

void ViewPaintTest::eachStepPaintsOnlyWhatChanged()
{
    QFETCH(QPoint, step);
    QFETCH(Qt::MouseButton, button);
    Scene s;
    QVERIFY(s.Shown());
    QPoint at = s.grab;
    if (button == Qt::NoButton) {
        button = Qt::LeftButton;
        at = s.view->BandSet()->GetHighPass()->MarkerCentre();
    }
    Send(*s.view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Send(*s.view, QEvent::MouseButtonPress, at, button, button);
    QVERIFY(s.view->CurrentBand()->leftDrag || s.view->CurrentBand()->rightDrag);
    QCoreApplication::processEvents();
    QCOMPARE(s.DifferingPixels(), 0);

    PaintCounter counter;
    s.view->installEventFilter(&counter);
    const qint64 plotArea = qint64(s.view->PlotRect().width()) * s.view->PlotRect().height();
    for (int i = 1; i <= 12; ++i) {
        const int paints = counter.paints;
        Send(*s.view, QEvent::MouseMove, at + step * i, Qt::NoButton, button);
        QTRY_VERIFY(!s.view->MovePending());
        QTRY_VERIFY(counter.paints > paints);
        QCoreApplication::processEvents();
        // Nothing outside the painted region changed: the plot equals a whole repaint.
        QVERIFY2(s.DifferingPixels() == 0, qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY(s.view->PlotRect().contains(counter.last.boundingRect()));
        QVERIFY2(Area(counter.last) * 2 < plotArea,
                 qPrintable(QStringLiteral("step %1 painted %2 of %3 pixels").arg(i).arg(Area(counter.last)).arg(plotArea)));
    }
    Send(*s.view, QEvent::MouseButtonRelease, at + step * 12, button, Qt::NoButton);
}

void ViewPaintTest::aHiddenViewKeepsNoImagesAndComesBackWhole()
{
    Scene s;
    QVERIFY(s.Shown());
    QTRY_VERIFY(!s.view->PlotImage().isNull());
    s.view->hide();
    QVERIFY(s.view->PlotImage().isNull());
    // Changed while hidden, then shown: the first paint draws all of it.
    s.band->SetGainCode(20);
    PaintCounter counter;
    s.view->installEventFilter(&counter);
    s.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
    QTRY_VERIFY(counter.paints > 0);
    QCoreApplication::processEvents();
    QCOMPARE(s.DifferingPixels(), 0);
}

void ViewPaintTest::anotherChannelDropsTheWaitingMove()
{
    Scene s;
    QVERIFY(s.Shown());
    s.Press();
    QElapsedTimer burst;
    burst.start();
    Send(*s.view, QEvent::MouseMove, s.grab + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
    const EqBand taken = *s.band->Band();
    Send(*s.view, QEvent::MouseMove, s.grab + QPoint(80, -40), Qt::NoButton, Qt::LeftButton);
    if (burst.nsecsElapsed() >= s.view->FrameIntervalNs() || !s.view->MovePending())
        QSKIP("the machine took a frame between two moves; nothing was left waiting");
    s.view->SelectView(1);
    QVERIFY(!s.view->MovePending());
    // Nothing is left to take: the old channel's band stays where the taken move left it.
    QCoreApplication::processEvents();
    QCOMPARE(int(s.band->Band()->Freq), int(taken.Freq));
    QCOMPARE(int(s.band->Band()->Gain), int(taken.Gain));
}

QTEST_MAIN(ViewPaintTest)
#include "view_paint_test.moc"
