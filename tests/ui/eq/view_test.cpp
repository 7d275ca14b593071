// The curve view: layout, marker search, left, right and crossover drags, posting,
// cursors and what the plot paints.
#include <QtTest>

#include "dsp/ChannelCurve.h"
#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/EqGeometry.h"

using namespace kelvo;

namespace {

constexpr int kW = 700;
constexpr int kH = 240;

int ClientX(double hz) { return static_cast<int>(XOfFreq(hz, kW)) + kPlotLeft; }
int ClientY(double db) { return static_cast<int>(YOfDb(db, kH)) + kPlotTop; }

// A move during a drag is taken at the view's next frame at the latest: wait for it.
void Send(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
    if (auto* view = qobject_cast<CFStatic*>(&w); view && type == QEvent::MouseMove && held != Qt::NoButton)
        QTRY_VERIFY(!view->MovePending());
}
void Move(QWidget& w, QPoint p, Qt::MouseButtons held = Qt::NoButton)
{
    Send(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
void Press(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { Send(w, QEvent::MouseButtonPress, p, b, b); }
void Release(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    Send(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}

// One console's image and sets, and a view of them with a 700 x 240 plot.
struct Fixture {
    Fixture(int view = 0)
    {
        ResetImage(st);
        sets = std::make_unique<EqBandSets>(st);
        w = std::make_unique<CFStatic>(*sets);
        w->resize(kW + kPlotLeft + kPlotRightMargin, kH + kPlotTop + kPlotBottomMargin);
        w->InitPlot();
        for (int group = 0; group <= 4; ++group)
            w->LayoutSets(group);
        w->SelectView(view);
    }
    CKTVEQ& Set() { return *w->BandSet(); }
    CFilter& At(int i) { return *Set().GetAt(i); }
    EqBand& Record(int i) { return *At(i).Band(); }
    void Peak(int i, int freq, int gain)
    {
        At(i).SetType(BandPeaking);
        At(i).SetFreqCode(freq);
        At(i).SetGainCode(gain);
    }
    // Hover onto a marker and press there.
    void Grab(int i, Qt::MouseButton b = Qt::LeftButton)
    {
        const QPoint c = At(i).MarkerCentre();
        Move(*w, c);
        QCOMPARE(w->CurrentBand(), &At(i));
        Press(*w, c, b);
    }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
    std::unique_ptr<CFStatic> w;
};

int CountColour(const QImage& img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

} // namespace

class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void plotAndGrid();
    void hoverPicksTheLowerNumberedBand();
    void leftDragWritesTheRecordAndPosts();
    void rightDragChangesQOnly();
    void rangeArrowsFollowTheSum();
    void highPassDragAndCursors();
    void releaseEndsTheDrag();
    void outputViewIgnoresMouseWithoutOutputMode();
    void selectViewClearsTheCurrentBand();
    void mouseRepaintDropsThePageHighlight();
    void setShownOnTwoSizesIsLaidOutForEach();
    void plotPainting();
    void bypassOverlay();
};

void ViewTest::plotAndGrid()
{
    Fixture f;
    QCOMPARE(f.w->PlotRect(), QRect(kPlotLeft, kPlotTop, kW, kH));
    QCOMPARE(f.w->GridX()[0], kPlotLeft);
    QCOMPARE(f.w->GridX()[18], ClientX(1000.0));
    QCOMPARE(f.w->GridX()[29], kPlotLeft + kW);
    QCOMPARE(f.Set().PlotSize(), QSize(kW, kH));
    QCOMPARE(f.Set().GetSize(), 17);
}

void ViewTest::hoverPicksTheLowerNumberedBand()
{
    Fixture f;
    f.Peak(2, 204, 150);
    f.Peak(3, 204, 150);
    QCOMPARE(f.At(2).MarkerRect(), f.At(3).MarkerRect());
    Move(*f.w, f.At(3).MarkerCentre());
    QCOMPARE(f.w->CurrentBand(), &f.At(2));
    QCOMPARE(f.w->SelectedIndex(), 2);
    QVERIFY(f.w->PointerOverMarker());
    QCOMPARE(f.w->cursor().shape(), Qt::SizeAllCursor);

    // Off every marker: the band stays current, the pointer is no longer over it.
    Move(*f.w, QPoint(ClientX(1000.0), ClientY(-20.0)));
    QCOMPARE(f.w->CurrentBand(), &f.At(2));
    QVERIFY(!f.w->PointerOverMarker());
    QCOMPARE(f.w->cursor().shape(), Qt::ArrowCursor);
}

void ViewTest::leftDragWritesTheRecordAndPosts()
{
    Fixture f;
    f.Peak(0, 204, 120);
    QSignalSpy spy(f.w.get(), &CFStatic::eqViewChanged);
    f.Grab(0);
    // Posted, not sent: nothing arrives inside the press.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{0, 0}));

    struct Step {
        QPoint to;
        int freq;
        int gain;
    };
    const int x = ClientX(1000.0);
    const Step steps[] = {
        {QPoint(x, -30), 204, 180},                  // above the plot: +12 dB
        {QPoint(x, kPlotTop + kH + 30), 204, 0},     // below: -24 dB
        {QPoint(-10, ClientY(-24.0)), 0, 0},         // left of it: 19.7 Hz
        {QPoint(kPlotLeft + kW + 50, -5), 361, 180}, // right of it: 20600 Hz
    };
    int posts = 1;
    for (const Step& s : steps) {
        Move(*f.w, s.to, Qt::LeftButton);
        QCOMPARE(int(f.Record(0).Freq), s.freq);
        QCOMPARE(int(f.Record(0).Gain), s.gain);
        ++posts;
        QTRY_COMPARE(spy.count(), posts);
        QCOMPARE(spy.last(), (QList<QVariant>{0, 0}));
    }
    Release(*f.w, steps[3].to);
}

// The arrows where the sum leaves the scale are kept between steps: each drag step,
// channel switch or direct edit that moves the sum must show in them.
void ViewTest::rangeArrowsFollowTheSum()
{
    Fixture f;
    const auto direct = [&] {
        std::vector<QRect> boxes;
        f.Set().ComputeSum();
        for (const RangeArrow& a : RangeArrows(f.Set().SumPoints(), f.w->PlotRect()))
            boxes.push_back(a.box);
        return boxes;
    };
    f.Peak(0, 204, 180);
    f.Peak(1, 204, 180); // +24 dB together: above the scale
    QVERIFY(!f.w->RangeArrowRects().empty());
    QCOMPARE(f.w->RangeArrowRects(), direct());
    f.Grab(0);
    Move(*f.w, QPoint(f.At(0).MarkerCentre().x(), kPlotTop + kH + 30), Qt::LeftButton); // band 1 alone: +12
    QCOMPARE(f.w->RangeArrowRects(), direct());
    QVERIFY(f.w->RangeArrowRects().empty());
    Move(*f.w, QPoint(f.At(0).MarkerCentre().x(), -30), Qt::LeftButton); // back above
    QVERIFY(!f.w->RangeArrowRects().empty());
    QCOMPARE(f.w->RangeArrowRects(), direct());
    Release(*f.w, QPoint(f.At(0).MarkerCentre().x(), -30));
    f.At(1).SetGainCode(0); // not through the view
    QCOMPARE(f.w->RangeArrowRects(), direct());
    f.w->SelectView(1); // the other channel is flat
    QVERIFY(f.w->RangeArrowRects().empty());
    f.w->SelectView(0);
    QCOMPARE(f.w->RangeArrowRects(), direct());
}

void ViewTest::rightDragChangesQOnly()
{
    Fixture f;
    f.Peak(4, 204, 150);
    f.At(4).SetQCode(10);
    const QRect marker = f.At(4).MarkerRect();
    QSignalSpy spy(f.w.get(), &CFStatic::eqViewChanged);
    f.Grab(4, Qt::RightButton);
    Move(*f.w, f.At(4).MarkerCentre() + QPoint(35, 40), Qt::RightButton);
    QCOMPARE(int(f.Record(4).Q), 13);
    QCOMPARE(int(f.Record(4).Freq), 204);
    QCOMPARE(int(f.Record(4).Gain), 150);
    QCOMPARE(f.At(4).MarkerRect(), marker);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{0, 4}));
    Move(*f.w, marker.center() - QPoint(22, 0), Qt::RightButton);
    QCOMPARE(int(f.Record(4).Q), 8);
    Release(*f.w, marker.center(), Qt::RightButton);
}

void ViewTest::highPassDragAndCursors()
{
    Fixture f;
    CFilter& h = *f.Set().GetHighPass();
    h.SetCrossoverType(8);
    h.SetCrossoverFreqCode(156); // clear of the bands at 315 and 490 Hz
    const int hIndex = f.Set().BandCount();
    f.Grab(hIndex);
    QCOMPARE(f.w->cursor().shape(), Qt::SizeHorCursor);
    Move(*f.w, QPoint(kPlotLeft - 20, 100), Qt::LeftButton);
    QCOMPARE(int(h.Crossover()->Freq), 0);
    QVERIFY(std::all_of(h.Decibels().begin(), h.Decibels().end(), [](double v) { return v == 0.0; }));
    Move(*f.w, QPoint(ClientX(1000.0), 300), Qt::LeftButton);
    QCOMPARE(int(h.Crossover()->Freq), 204);
    DbArray expected;
    CrossoverResponse(*h.Crossover(), expected);
    QCOMPARE(h.Decibels(), expected);
    QVERIFY(h.Decibels()[100] < -20.0);
    Release(*f.w, QPoint(ClientX(1000.0), 300));

    // Low-pass and a high shelf: the cursors the markers show.
    Move(*f.w, f.Set().GetLowPass()->MarkerCentre());
    QCOMPARE(f.w->CurrentBand(), f.Set().GetLowPass());
    QCOMPARE(f.w->cursor().shape(), Qt::SizeAllCursor);
    f.At(6).SetType(BandHighShelf);
    f.At(6).SetGainCode(170);
    Move(*f.w, f.At(6).MarkerCentre());
    QCOMPARE(f.w->CurrentBand(), &f.At(6));
    QCOMPARE(f.w->cursor().shape(), Qt::SizeHorCursor);
}

void ViewTest::releaseEndsTheDrag()
{
    Fixture f;
    f.Peak(1, 204, 150);
    f.Grab(1);
    Release(*f.w, f.At(1).MarkerCentre());
    QVERIFY(!f.At(1).leftDrag);
    QVERIFY(!f.w->PointerOverMarker());
    Move(*f.w, QPoint(ClientX(1000.0), 0));
    QCOMPARE(int(f.Record(1).Gain), 150);
    QCOMPARE(f.w->CurrentBand(), &f.At(1)); // the current band survives the release
}

void ViewTest::outputViewIgnoresMouseWithoutOutputMode()
{
    Fixture f(kFirstOutputView + 2);
    QCOMPARE(f.w->BandSet(), &f.sets->Set(kFirstOutputSet + 2));
    f.Peak(0, 204, 150);
    f.st.Image.OutputMode = 0;
    Move(*f.w, f.At(0).MarkerCentre());
    QCOMPARE(f.w->CurrentBand(), nullptr);
    f.st.Image.OutputMode = 2;
    Move(*f.w, f.At(0).MarkerCentre());
    QCOMPARE(f.w->CurrentBand(), &f.At(0));

    // A later OutputMode switch shows the other group once the page selects again; a
    // mode past 3 keeps what is shown.
    f.w->SelectView(kFirstOutputView + 2);
    QCOMPARE(f.w->BandSet(), &f.sets->Set(kFirstOutputSet + 8 + 2));
    f.st.Image.OutputMode = 7;
    f.w->SelectView(kFirstOutputView + 2);
    QCOMPARE(f.w->BandSet(), &f.sets->Set(kFirstOutputSet + 8 + 2));
}

void ViewTest::selectViewClearsTheCurrentBand()
{
    Fixture f;
    f.Peak(0, 204, 150);
    Move(*f.w, f.At(0).MarkerCentre());
    QVERIFY(f.w->CurrentBand());
    f.w->SelectView(1);
    QCOMPARE(f.w->CurrentBand(), nullptr);
    QCOMPARE(f.w->ShownBand(), nullptr);
    QCOMPARE(f.w->BandSet(), &f.sets->Set(1));
    f.w->SelectView(0);
    QCOMPARE(f.w->ShownBand(), nullptr);
}

void ViewTest::mouseRepaintDropsThePageHighlight()
{
    Fixture f;
    f.Peak(0, 100, 150);
    f.w->Redraw(5, false);
    QCOMPARE(f.w->ShownBand(), &f.At(5));
    Move(*f.w, f.At(0).MarkerCentre());
    QCOMPARE(f.w->HighlightIndex(), -1);
    QCOMPARE(f.w->ShownBand(), &f.At(0));
}

void ViewTest::setShownOnTwoSizesIsLaidOutForEach()
{
    // The effect and echo pages both show echo A, in views of different sizes.
    Fixture big(4);
    CFStatic small(*big.sets);
    small.resize(400, 150);
    small.InitPlot();
    small.LayoutSets(3);
    small.SelectView(4);
    big.Peak(0, 204, 150); // +6 dB at 1 kHz
    Move(*big.w, QPoint(ClientX(1000.0), ClientY(6.0)));
    QCOMPARE(big.w->CurrentBand(), &big.At(0));
    QCOMPARE(big.Set().PlotSize(), QSize(kW, kH));
    small.RenderPlot();
    QCOMPARE(big.Set().PlotSize(), small.PlotRect().size());
}

void ViewTest::plotPainting()
{
    Fixture f;
    const QImage flat = f.w->RenderPlot().copy();
    QCOMPARE(flat.size(), QSize(kW, kH));
    QCOMPARE(flat.pixel(0, 0) & 0xFFFFFF, 0x00B400u); // plot border
    QCOMPARE(flat.pixel(kW / 2, 5) & 0xFFFFFF, 0x000000u);
    // The flat sum is the red line on 0 dB.
    const QRgb onLine = flat.pixel(kW / 2, kH / 3);
    QVERIFY(qRed(onLine) > 200 && qGreen(onLine) < 120);
    QCOMPARE(CountColour(flat, qRgb(68, 86, 98)), 0);

    // A +12 dB peak, highlighted by the page: its area is shaded, the sum line rises.
    f.Peak(0, 204, 180);
    f.w->Redraw(0, false);
    const QImage peak = f.w->RenderPlot().copy();
    QVERIFY(CountColour(peak, qRgb(68, 86, 98)) > 500);
    // Just beside the marker the line runs near the top, no longer on 0 dB.
    const int column = ClientX(1000.0) - kPlotLeft + 12;
    int reddest = 0;
    for (int y = 1; y < kH; ++y)
        if (qRed(peak.pixel(column, y)) > qRed(peak.pixel(column, reddest)))
            reddest = y;
    QVERIFY2(reddest > 0 && reddest < 20, qPrintable(QString::number(reddest)));
}

void ViewTest::bypassOverlay()
{
    Fixture f;
    const QRgb fill = qRgb(155, 155, 155);
    QVERIFY(CountColour(f.w->RenderPlot(), fill) < 20);
    f.st.Image.MusicL.EqBypass = 1;
    QVERIFY(f.w->BypassShown());
    QVERIFY(CountColour(f.w->RenderPlot(), fill) > 300);
    // Only the shown channel's byte counts.
    f.w->SelectView(1);
    QVERIFY(!f.w->BypassShown());

    Fixture out(kFirstOutputView);
    out.st.Image.Outputs[0][0].EqBypass = 1;
    QVERIFY(out.w->BypassShown());
    out.st.Image.OutputMode = 0;
    QVERIFY(!out.w->BypassShown());
}

QTEST_MAIN(ViewTest)
#include "view_test.moc"
