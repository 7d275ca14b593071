// Mouse drags on the curve view move a band only along the axes the pointer moved:
// press, move and release as a hand does, then read the record.
#include <QtTest>

#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/EqGeometry.h"

using namespace kelvo;

namespace {

constexpr int kW = 700;
constexpr int kH = 240;

// A move during a drag is taken at the view's next frame at the latest: wait for it.
void Send(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
    if (auto* view = qobject_cast<CFStatic*>(&w); view && type == QEvent::MouseMove && held != Qt::NoButton)
        QTRY_VERIFY(!view->MovePending());
}

struct View {
    View()
    {
        ResetImage(st);
        sets = std::make_unique<EqBandSets>(st);
        w = std::make_unique<CFStatic>(*sets);
        w->resize(kW + kPlotLeft + kPlotRightMargin, kH + kPlotTop + kPlotBottomMargin);
        w->InitPlot();
        w->LayoutSets(0);
        w->SelectView(0);
    }
    CFilter& Band() { return *w->BandSet()->GetAt(0); }
    const EqBand& Record() { return *Band().Band(); }
    // Hover, press a few pixels off the marker's centre, move by each step, release.
    void Drag(std::initializer_list<QPoint> steps)
    {
        const QPoint grab = Band().MarkerCentre() + QPoint(-2, 3);
        Send(*w, QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
        QCOMPARE(w->CurrentBand(), &Band());
        Send(*w, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        QPoint at = grab;
        for (QPoint step : steps) {
            at = grab + step;
            Send(*w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        Send(*w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
    std::unique_ptr<CFStatic> w;
};

} // namespace

class DragAxesTest : public QObject {
    Q_OBJECT
private slots:
    void sidewaysDragsKeepTheGain_data();
    void sidewaysDragsKeepTheGain();
    void verticalDragsKeepTheFrequency_data();
    void verticalDragsKeepTheFrequency();
    void wanderingBackToTheGrabPointRestoresBoth();
    void qDragBackToItsStartKeepsADamagedQ();
};

void DragAxesTest::sidewaysDragsKeepTheGain_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("dx");
    QTest::newRow("-24 dB, right") << 150 << 0 << 40;
    QTest::newRow("0 dB, right") << 150 << 120 << 40;
    QTest::newRow("0 dB, left") << 150 << 120 << -40;
    QTest::newRow("+2 dB, right") << 150 << 130 << 40;
    QTest::newRow("+12 dB, left") << 150 << 180 << -40;
    QTest::newRow("19.7 Hz, against the left end") << 0 << 120 << -40;
    QTest::newRow("20.6 kHz, against the right end") << kFreqCodeMax << 180 << 40;
}

void DragAxesTest::sidewaysDragsKeepTheGain()
{
    QFETCH(int, freq);
    QFETCH(int, gain);
    QFETCH(int, dx);
    View v;
    v.Band().SetType(BandPeaking);
    v.Band().SetFreqCode(freq);
    v.Band().SetGainCode(gain);
    // Five separate sideways drags, each grabbing the marker where it now is.
    for (int i = 0; i < 5; ++i) {
        v.Drag({QPoint(dx / 4, 0), QPoint(dx / 2, 0), QPoint(dx, 0)});
        QCOMPARE(int(v.Record().Gain), gain);
    }
    if (freq == 0 || freq == kFreqCodeMax)
        QCOMPARE(int(v.Record().Freq), freq);
    else
        QVERIFY(dx > 0 ? v.Record().Freq > freq : v.Record().Freq < freq);
}

void DragAxesTest::verticalDragsKeepTheFrequency_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("dy");
    for (int freq : {0, kFreqCodeMax}) {
        for (int gain : {0, 120, 180}) {
            for (int dy : {-20, 20}) {
                const QByteArray row = "freq " + QByteArray::number(freq) + ", gain " + QByteArray::number(gain) +
                                       (dy < 0 ? " up" : " down");
                QTest::newRow(row.constData()) << freq << gain << dy;
            }
        }
    }
}

void DragAxesTest::verticalDragsKeepTheFrequency()
{
    QFETCH(int, freq);
    QFETCH(int, gain);
    QFETCH(int, dy);
    View v;
    v.Band().SetType(BandPeaking);
    v.Band().SetFreqCode(freq);
    v.Band().SetGainCode(gain);
    v.Drag({QPoint(0, dy / 2), QPoint(0, dy)});
    QCOMPARE(int(v.Record().Freq), freq);
    // 20 pixels are 3 dB on a 240-pixel plot; the plot's ends hold.
    const int expected = std::clamp(gain - 15 * dy / 20, 0, 180);
    QCOMPARE(int(v.Record().Gain), expected);
}

void DragAxesTest::wanderingBackToTheGrabPointRestoresBoth()
{
    View v;
    v.Band().SetType(BandLowShelf);
    v.Band().SetFreqCode(204);
    v.Band().SetGainCode(137);
    v.Drag({QPoint(30, 0), QPoint(30, -25), QPoint(-50, 40), QPoint(0, 0)});
    QCOMPARE(int(v.Record().Freq), 204);
    QCOMPARE(int(v.Record().Gain), 137);
}

void DragAxesTest::qDragBackToItsStartKeepsADamagedQ()
{
    View v;
    v.Band().SetType(BandPeaking);
    v.Band().SetFreqCode(204);
    v.Band().SetGainCode(150);
    v.st.Image.MusicL.Eq[0].Q = 140; // past the table, as a damaged unit reports it
    v.Band().AttachBand(&v.st.Image.MusicL.Eq[0]);
    const QPoint c = v.Band().MarkerCentre();
    Send(*v.w, QEvent::MouseMove, c, Qt::NoButton, Qt::NoButton);
    Send(*v.w, QEvent::MouseButtonPress, c, Qt::RightButton, Qt::RightButton);
    Send(*v.w, QEvent::MouseMove, c + QPoint(4, 2), Qt::NoButton, Qt::RightButton);
    QCOMPARE(int(v.Record().Q), 140);
    Send(*v.w, QEvent::MouseMove, c + QPoint(-35, 0), Qt::NoButton, Qt::RightButton);
    QCOMPARE(int(v.Record().Q), 97); // three steps down from the table's end
    Send(*v.w, QEvent::MouseMove, c, Qt::NoButton, Qt::RightButton);
    QCOMPARE(int(v.Record().Q), 140);
    Send(*v.w, QEvent::MouseButtonRelease, c, Qt::RightButton, Qt::NoButton);
}

QTEST_MAIN(DragAxesTest)
#include "drag_axes_test.moc"
