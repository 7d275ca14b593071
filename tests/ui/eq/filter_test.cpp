// Band objects and band sets: geometry, texts, drags and the bound records.
#include <QtTest>

#include <cmath>
#include <functional>
#include <thread>

#include "dsp/ChannelCurve.h"
#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/eq/CFilter.h"
#include "ui/eq/CKTVEQ.h"
#include "ui/eq/EqBandSets.h"
#include "ui/eq/EqGeometry.h"

using namespace kelvo;

using SetChange = std::function<void(DeviceState&, CKTVEQ&)>;
Q_DECLARE_METATYPE(SetChange)

namespace {

constexpr int kW = 700;
constexpr int kH = 240;
const QRect kPlot(kPlotLeft, kPlotTop, kW, kH);

EqBand Band(int freq, int gain, int q, int type)
{
    EqBand b{};
    b.Freq = static_cast<std::uint16_t>(freq);
    b.Gain = static_cast<u8>(gain);
    b.Q = static_cast<u8>(q);
    b.Type = static_cast<u8>(type);
    return b;
}

CrossoverFilter Crossover(int kind, int freq, int type)
{
    CrossoverFilter x{};
    x.Kind = static_cast<u8>(kind);
    x.Freq = static_cast<std::uint16_t>(freq);
    x.Type = static_cast<u8>(type);
    return x;
}

// A band object bound to a record of its own, laid out on the test plot.
struct BoundBand {
    explicit BoundBand(EqBand b, bool dynamic = false) : record(b)
    {
        f.SetNumber(1);
        f.SetDynamicLimit(dynamic);
        f.AttachBand(&record);
        f.SetPlotRect(kPlot);
    }
    // Drags from the marker centre so the grab offset is zero.
    bool DragTo(QPoint p)
    {
        f.BeginDrag(f.MarkerCentre());
        return f.DragTo(p);
    }
    EqBand record;
    CFilter f;
};

struct BoundCrossover {
    BoundCrossover(int type, CrossoverFilter x) : record(x)
    {
        f.SetType(type);
        f.AttachCrossover(&record);
        f.SetPlotRect(kPlot);
        f.BeginDrag(f.MarkerCentre());
    }
    CrossoverFilter record;
    CFilter f;
};

int ClientX(double hz) { return static_cast<int>(XOfFreq(hz, kW)) + kPlotLeft; }
int ClientY(double db) { return static_cast<int>(YOfDb(db, kH)) + kPlotTop; }

bool AllZero(const DbArray& db)
{
    return std::all_of(db.begin(), db.end(), [](double v) { return v == 0.0; });
}

} // namespace

class FilterTest : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void bandMarker_data();
    void bandMarker();
    void descriptionPlacement_data();
    void descriptionPlacement();
    void crossoverMarkers();
    void descriptions_data();
    void descriptions();
    void qCodeLimits();
    void dragToEdges_data();
    void dragToEdges();
    void dragFollowsThePointersTravel();
    void sidewaysDragKeepsTheGain_data();
    void sidewaysDragKeepsTheGain();
    void verticalDragKeepsTheFrequency_data();
    void verticalDragKeepsTheFrequency();
    void dragToOwnCentreChangesNothing();
    void bypassedBandKeepsDraggedFrequency();
    void qDragTenPixelsPerStep_data();
    void qDragTenPixelsPerStep();
    void highPassPulledOffTheLeftDrawsFlat();
    void lowPassPulledOffTheLeftStaysComputed();
    void crossoverDragEndsAtTheTableEnds();
    void polygonClosesAlongZeroDb();
    void damagedRecordIsDrawnAtTableEnd();

    void setsHaveTheirShape();
    void sumMatchesChannelResponse();
    void sumFollowsEveryChangeExactly_data();
    void sumFollowsEveryChangeExactly();
    void flatSetIsStraightLine();
    void outputViewsFollowOutputMode();
    void reloadPicksUpNewRecords();
    void reloadFromWorkerThreadRunsOnGuiThread();
};

void FilterTest::mapping_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("x");
    QTest::newRow("10 Hz at the left edge") << 10.0 << 0.0;
    QTest::newRow("30 kHz at the right edge") << 30000.0 << double(kW);
    QTest::newRow("1 kHz") << 1000.0 << kW * 2.0 / (std::log10(30000.0) - 1.0);
}

void FilterTest::mapping()
{
    QFETCH(double, hz);
    QFETCH(double, x);
    QVERIFY(std::abs(XOfFreq(hz, kW) - x) < 1e-9);
    QVERIFY(std::abs(FreqOfX(x, kW) - hz) < 1e-6 * hz);
    QCOMPARE(YOfDb(12.0, kH), 0.0);
    QCOMPARE(YOfDb(-24.0, kH), double(kH));
    QCOMPARE(YOfDb(0.0, kH), kH / 3.0);
}

void FilterTest::bandMarker_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    QTest::addColumn<QRect>("marker");
    const int x1k = ClientX(1000.0) - 8;
    QTest::newRow("0 dB at 1 kHz") << 204 << 120 << QRect(x1k, ClientY(0) - 8, 16, 16);
    QTest::newRow("+12 dB sits on the plot top") << 204 << 180 << QRect(x1k, kPlotTop, 16, 16);
    QTest::newRow("-24 dB ends on the plot bottom") << 204 << 0 << QRect(x1k, kPlotTop + kH - 16, 16, 16);
    QTest::newRow("19.7 Hz") << 0 << 120 << QRect(ClientX(19.7) - 8, ClientY(0) - 8, 16, 16);
}

void FilterTest::bandMarker()
{
    QFETCH(int, freq);
    QFETCH(int, gain);
    QFETCH(QRect, marker);
    BoundBand b(Band(freq, gain, 16, BandPeaking));
    QCOMPARE(b.f.MarkerRect(), marker);
    QCOMPARE(b.f.MarkerCentre(), marker.topLeft() + QPoint(8, 8));
}

void FilterTest::descriptionPlacement_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("topFromMarker");    // description top - marker top
    QTest::addColumn<int>("bottomFromMarker"); // description bottom - marker top
    const int mid = ClientX(1000.0) - 8;
    QTest::newRow("P at 0 dB below") << 1 << 204 << 120 << mid - 100 << mid + 116 << 35 << 16 + 85;
    QTest::newRow("P at -0.2 dB above") << 1 << 204 << 119 << mid - 100 << mid + 116 << -50 << 50;
    QTest::newRow("LS cut above") << 2 << 204 << 60 << mid - 100 << mid + 116 << -50 << 50;
    QTest::newRow("BY cut still below") << 0 << 204 << 60 << mid - 100 << mid + 116 << 35 << 16 + 85;
    QTest::newRow("left edge") << 1 << 0 << 150 << 35 << 235 << 35 << 16 + 85;
    QTest::newRow("right edge") << 1 << 361 << 150 << kW - 165 << kW + 35 << 35 << 16 + 85;
}

void FilterTest::descriptionPlacement()
{
    QFETCH(int, type);
    QFETCH(int, freq);
    QFETCH(int, gain);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, topFromMarker);
    QFETCH(int, bottomFromMarker);
    BoundBand b(Band(freq, gain, 16, type));
    const QRect d = b.f.DescriptionRect();
    const int top = b.f.MarkerRect().top();
    QCOMPARE(d.left(), left);
    QCOMPARE(d.left() + d.width(), right);
    QCOMPARE(d.top() - top, topFromMarker);
    QCOMPARE(d.top() + d.height() - top, bottomFromMarker);
}

void FilterTest::crossoverMarkers()
{
    BoundCrossover h(FilterHighPass, Crossover(0, 204, 3));
    BoundCrossover l(FilterLowPass, Crossover(1, 204, 3));
    const int left = ClientX(1000.0) - 8;
    // At equal frequencies the H square hangs from +2 dB, the L square from 0 dB.
    QCOMPARE(h.f.MarkerRect(), QRect(left, ClientY(2.0), 16, 16));
    QCOMPARE(l.f.MarkerRect(), QRect(left, ClientY(0.0), 16, 16));
    QVERIFY(h.f.MarkerRect().top() < l.f.MarkerRect().top());
    QCOMPARE(h.f.DescriptionRect(), QRect(left, ClientY(2.0) + 15, 66, 16 + 10));
    QCOMPARE(l.f.DescriptionRect(), QRect(left, ClientY(0.0) - 15, 66, 15 + 16 + 20));
    QCOMPARE(h.f.GetLabel(), QStringLiteral("H"));
    QCOMPARE(l.f.GetLabel(), QStringLiteral("L"));

    // Near the right edge the square stops 8 past the plot, the text ends at the plot.
    BoundCrossover far(FilterLowPass, Crossover(1, 361, 3));
    far.f.SetPlotRect(QRect(kPlotLeft, kPlotTop, 200, kH));
    QVERIFY(far.f.MarkerRect().left() + 16 <= 200 + 8 + kPlotLeft);
    QCOMPARE(far.f.DescriptionRect().left(), 200 - 31);
    QCOMPARE(far.f.DescriptionRect().left() + far.f.DescriptionRect().width(), 200 + kPlotLeft);
}

void FilterTest::descriptions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("q");
    QTest::addColumn<int>("gain");
    QTest::addColumn<QString>("text");
    QTest::newRow("peaking") << 1 << 204 << 16 << 135 << "PEQ  1000Hz 1.00Q 3.0dB";
    QTest::newRow("low shelf") << 2 << 204 << 10 << 90 << "LS  1000Hz 0.710Q -6.0dB";
    QTest::newRow("high shelf below 101 Hz") << 3 << 81 << 0 << 180 << "HS  94.0Hz 0.400Q 12.0dB";
    QTest::newRow("bypassed") << 0 << 333 << 100 << 0 << "BY  12000Hz 128.00Q -24.0dB";
    QTest::newRow("101 Hz loses its decimal") << 1 << 85 << 16 << 120 << "PEQ  101Hz 1.00Q 0.0dB";
    QTest::newRow("high-pass at 94 Hz") << 4 << 81 << 0 << 0 << "94.0Hz ";
    QTest::newRow("high-pass at 95 Hz") << 4 << 82 << 0 << 0 << "95Hz ";
    QTest::newRow("low-pass at 1 kHz") << 5 << 204 << 0 << 0 << "1000Hz ";
}

void FilterTest::descriptions()
{
    QFETCH(int, type);
    QFETCH(int, freq);
    QFETCH(int, q);
    QFETCH(int, gain);
    QFETCH(QString, text);
    if (type >= FilterHighPass) {
        BoundCrossover x(type, Crossover(type - 4, freq, 3));
        QCOMPARE(x.f.GetDescription(), text);
    } else {
        BoundBand b(Band(freq, gain, q, type));
        QCOMPARE(b.f.GetDescription(), text);
    }
}

void FilterTest::qCodeLimits()
{
    BoundBand b(Band(204, 120, 10, BandPeaking));
    b.f.SetQCode(150);
    QCOMPARE(int(b.record.Q), 100);
    QCOMPARE(b.f.Q(), 128.0);
    b.f.SetQCode(-3);
    QCOMPARE(int(b.record.Q), 0);
    QCOMPARE(b.f.Q(), 0.4);
}

void FilterTest::dragToEdges_data()
{
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    const int midX = ClientX(1000.0);
    QTest::newRow("top") << false << QPoint(midX, -40) << 204 << 180;
    QTest::newRow("bottom") << false << QPoint(midX, kH + 100) << 204 << 0;
    QTest::newRow("bottom, dynamic EQ") << true << QPoint(midX, kH + 100) << 204 << 60;
    QTest::newRow("left of the plot") << false << QPoint(-50, 0) << 0 << 180;
    QTest::newRow("right of the plot") << false << QPoint(kW + 200, 0) << 361 << 180;
}

void FilterTest::dragToEdges()
{
    QFETCH(bool, dynamic);
    QFETCH(QPoint, to);
    QFETCH(int, freq);
    QFETCH(int, gain);
    BoundBand b(Band(204, 120, 10, BandPeaking), dynamic);
    QVERIFY(b.DragTo(to));
    QCOMPARE(int(b.record.Freq), freq);
    QCOMPARE(int(b.record.Gain), gain);
    QCOMPARE(b.f.Frequency(), HzFromFreqCode(freq));
    // The cached curve follows the record.
    DbArray expected;
    BandResponse(b.record, expected);
    QCOMPARE(b.f.Decibels(), expected);
}

void FilterTest::dragFollowsThePointersTravel()
{
    // 36 dB over the plot's height: 20 pixels are 3 dB, i.e. 15 gain codes.
    BoundBand b(Band(204, 150, 10, BandPeaking));
    const QPoint grab = b.f.MarkerCentre() + QPoint(2, 3); // off centre, as a hand grabs
    b.f.BeginDrag(grab);
    QVERIFY(b.f.DragTo(grab + QPoint(0, 20)));
    QCOMPARE(int(b.record.Gain), 135);
    // Down to the 0 dB line: exactly flat, no step pushed away from zero.
    QVERIFY(b.f.DragTo(grab + QPoint(0, 40)));
    QCOMPARE(int(b.record.Gain), 120);
    QVERIFY(b.f.DragTo(grab + QPoint(0, -1000)));
    QCOMPARE(int(b.record.Gain), 180);
    // Back to the grab height restores the code the band had.
    QVERIFY(b.f.DragTo(grab + QPoint(0, 0)));
    QCOMPARE(int(b.record.Gain), 150);
    QCOMPARE(int(b.record.Freq), 204);
}

void FilterTest::sidewaysDragKeepsTheGain_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("dx");
    for (int gain : {0, 120, 180}) {
        for (int dx : {-37, -5, -1, 1, 5, 37}) {
            const QByteArray row = QByteArray::number(gain) + " by " + QByteArray::number(dx) + " px";
            QTest::newRow(row.constData()) << 204 << gain << dx;
        }
    }
    // At the table ends, pushed outward and pulled inward.
    QTest::newRow("19.7 Hz, pushed left") << 0 << 137 << -60;
    QTest::newRow("19.7 Hz, pulled right") << 0 << 137 << 60;
    QTest::newRow("20.6 kHz, pushed right") << kFreqCodeMax << 96 << 60;
    QTest::newRow("20.6 kHz, pulled left") << kFreqCodeMax << 96 << -60;
}

void FilterTest::sidewaysDragKeepsTheGain()
{
    QFETCH(int, freq);
    QFETCH(int, gain);
    QFETCH(int, dx);
    BoundBand b(Band(freq, gain, 10, BandPeaking));
    const QPoint grab = b.f.MarkerCentre() + QPoint(-3, 4);
    b.f.BeginDrag(grab);
    // One drag in five moves.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(b.f.DragTo(grab + QPoint(dx * (i + 1) / 5, 0)));
        QCOMPARE(int(b.record.Gain), gain);
    }
    const int moved = b.record.Freq;
    const bool outward = (freq == 0 && dx < 0) || (freq == kFreqCodeMax && dx > 0);
    if (outward)
        QCOMPARE(moved, freq);
    else if (std::abs(dx) >= 5)
        QVERIFY2(dx > 0 ? moved > freq : moved < freq, "the band moves across with the pointer");
    // Back to the grab point restores the frequency code as well.
    QVERIFY(b.f.DragTo(grab));
    QCOMPARE(int(b.record.Freq), freq);
    QCOMPARE(int(b.record.Gain), gain);

    // Released and grabbed again: sideways drags never add up to a gain change.
    for (int i = 0; i < 5; ++i) {
        b.f.BeginDrag(b.f.MarkerCentre());
        QVERIFY(b.f.DragTo(b.f.MarkerCentre() + QPoint(dx, 0)));
    }
    QCOMPARE(int(b.record.Gain), gain);
}

void FilterTest::verticalDragKeepsTheFrequency_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("dy");
    for (int freq : {0, 204, kFreqCodeMax}) {
        for (int gain : {0, 120, 180}) {
            for (int dy : {-30, -1, 1, 30}) {
                const QByteArray row = "freq " + QByteArray::number(freq) + ", gain " + QByteArray::number(gain) +
                                       " by " + QByteArray::number(dy) + " px";
                QTest::newRow(row.constData()) << freq << gain << dy;
            }
        }
    }
}

void FilterTest::verticalDragKeepsTheFrequency()
{
    QFETCH(int, freq);
    QFETCH(int, gain);
    QFETCH(int, dy);
    BoundBand b(Band(freq, gain, 10, BandHighShelf));
    const QPoint grab = b.f.MarkerCentre() + QPoint(5, -2);
    b.f.BeginDrag(grab);
    QVERIFY(b.f.DragTo(grab + QPoint(0, dy)));
    QCOMPARE(int(b.record.Freq), freq);
    QCOMPARE(b.f.Frequency(), HzFromFreqCode(freq));
    // Up raises the gain by 36 dB over the plot height, down lowers it, the plot's ends hold.
    const double db = std::clamp(GainDbFromCode(gain) - 36.0 * dy / kH, -24.0, 12.0);
    QCOMPARE(int(b.record.Gain), int(std::lround((db + 24.0) * 5.0)));
    QVERIFY(b.f.DragTo(grab));
    QCOMPARE(int(b.record.Gain), gain);
    QCOMPARE(int(b.record.Freq), freq);
}

void FilterTest::dragToOwnCentreChangesNothing()
{
    BoundBand b(Band(204, 137, 10, BandPeaking));
    const EqBand before = b.record;
    b.f.BeginDrag(b.f.MarkerCentre() + QPoint(3, -2));
    QVERIFY(b.f.DragTo(b.f.MarkerCentre() + QPoint(3, -2)));
    QCOMPARE(std::memcmp(&before, &b.record, sizeof before), 0);
}

void FilterTest::bypassedBandKeepsDraggedFrequency()
{
    BoundBand b(Band(204, 120, 10, BandBypass));
    const QPoint centre = b.f.MarkerCentre();
    QVERIFY(b.DragTo(centre + QPoint(3, 0)));
    const double dragged = FreqOfX(XOfFreq(HzFromFreqCode(204), kW) + 3, kW);
    QCOMPARE(b.f.Frequency(), dragged);
    QCOMPARE(int(b.record.Freq), FreqCodeFromHz(dragged));
    QVERIFY(b.f.GetDescription().startsWith(QString::asprintf("BY  %.0fHz ", dragged)));
    QVERIFY(AllZero(b.f.Decibels()));
}

void FilterTest::qDragTenPixelsPerStep_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("code");
    QTest::newRow("+10 px one step") << 10 << 10 << 11;
    QTest::newRow("+9 px nothing") << 10 << 9 << 10;
    QTest::newRow("+25 px two steps") << 10 << 25 << 12;
    QTest::newRow("-10 px one step down") << 10 << -10 << 9;
    QTest::newRow("-19 px truncates toward zero") << 10 << -19 << 9;
    QTest::newRow("past the top") << 98 << 100 << 100;
    QTest::newRow("past the bottom") << 2 << -100 << 0;
}

void FilterTest::qDragTenPixelsPerStep()
{
    QFETCH(int, start);
    QFETCH(int, dx);
    QFETCH(int, code);
    BoundBand b(Band(204, 150, start, BandPeaking));
    const QRect marker = b.f.MarkerRect();
    b.f.BeginQDrag();
    QVERIFY(b.f.DragQ(b.f.MarkerCentre().x() + dx));
    QCOMPARE(int(b.record.Q), code);
    QCOMPARE(b.f.MarkerRect(), marker);
    QCOMPARE(int(b.record.Freq), 204);
}

void FilterTest::highPassPulledOffTheLeftDrawsFlat()
{
    BoundCrossover h(FilterHighPass, Crossover(0, 150, 8));
    QVERIFY(!AllZero(h.f.Decibels()));
    QVERIFY(h.f.DragCrossoverTo(QPoint(kPlotLeft - 5, 100)));
    QCOMPARE(int(h.record.Freq), 0);
    QCOMPARE(int(h.record.Type), 8);
    QCOMPARE(h.f.Frequency(), 19.7);
    QVERIFY(AllZero(h.f.Decibels()));
    QCOMPARE(h.f.MarkerRect().left(), ClientX(19.7) - 8);
    const int flatY = ClientY(0.0);
    for (const QPoint& p : h.f.Polygon())
        QCOMPARE(p.y(), flatY);

    const int x = ClientX(1000.0);
    QVERIFY(h.f.DragCrossoverTo(QPoint(x, 100)));
    QCOMPARE(int(h.record.Freq), FreqCodeFromHz(FreqOfX(x - kPlotLeft, kW)));
    DbArray expected;
    CrossoverResponse(h.record, expected);
    QCOMPARE(h.f.Decibels(), expected);
    QVERIFY(!AllZero(h.f.Decibels()));
}

void FilterTest::lowPassPulledOffTheLeftStaysComputed()
{
    BoundCrossover l(FilterLowPass, Crossover(1, 300, 3));
    QVERIFY(l.f.DragCrossoverTo(QPoint(0, 100)));
    QCOMPARE(int(l.record.Freq), 0);
    DbArray expected;
    CrossoverResponse(l.record, expected);
    QCOMPARE(l.f.Decibels(), expected);
    QVERIFY(!AllZero(l.f.Decibels()));
}

void FilterTest::crossoverDragEndsAtTheTableEnds()
{
    BoundCrossover l(FilterLowPass, Crossover(1, 300, 3));
    QVERIFY(l.f.DragCrossoverTo(QPoint(kPlotLeft + kW + 300, 0)));
    QCOMPARE(int(l.record.Freq), 361);
    QCOMPARE(l.f.Frequency(), 20600.0);
    // The vertical position plays no part, and bands refuse crossover drags and back.
    QCOMPARE(l.f.DragTo(QPoint(100, 100)), false);
    BoundBand b(Band(204, 120, 10, BandPeaking));
    QCOMPARE(b.f.DragCrossoverTo(QPoint(100, 100)), false);
    QCOMPARE(int(b.record.Freq), 204);
}

void FilterTest::polygonClosesAlongZeroDb()
{
    BoundBand b(Band(204, 180, 16, BandPeaking));
    const auto& poly = b.f.Polygon();
    const int zeroY = ClientY(0.0);
    QCOMPARE(poly.front(), QPoint(kPlotLeft, zeroY));
    QCOMPARE(poly.back(), QPoint(kW + kPlotLeft, zeroY));
    // Grid index 239 is 1 kHz, where the band peaks at +12 dB (the plot top).
    QCOMPARE(poly[1 + 239], QPoint(ClientX(1000.0), kPlotTop));
    for (const QPoint& p : poly)
        QVERIFY(p.x() <= kW + kPlotLeft);
}

void FilterTest::damagedRecordIsDrawnAtTableEnd()
{
    // A preset from elsewhere may carry codes past the tables.
    BoundBand b(Band(400, 120, 130, 9));
    QCOMPARE(b.f.Frequency(), 20600.0);
    QCOMPARE(b.f.Q(), 128.0);
    QCOMPARE(b.f.GetType(), int(BandBypass));
    QVERIFY(AllZero(b.f.Decibels()));
    QCOMPARE(int(b.record.Freq), 400); // not rewritten by merely showing it
}

void FilterTest::setsHaveTheirShape()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    QCOMPARE(st.BandSets, static_cast<BandSetObserver*>(&sets));
    struct Shape {
        int set;
        int bands;
        int size;
    };
    const Shape shapes[] = {{0, 15, 17}, {1, 15, 17}, {2, 20, 22}, {3, 20, 22}, {4, 7, 9}, {7, 7, 9},
                            {kFirstOutputSet, 10, 12}, {kDynEqLSet - 1, 10, 12}, {kDynEqLSet, 3, 3},
                            {kDynEqLSet + 1, 3, 3}};
    for (const Shape& s : shapes) {
        CKTVEQ& set = sets.Set(s.set);
        QCOMPARE(set.GetSize(), s.size);
        QCOMPARE(set.BandCount(), s.bands);
        for (int i = 0; i < s.bands; ++i)
            QCOMPARE(set.GetAt(i)->GetLabel(), QString::number(i + 1));
        if (s.size > s.bands) {
            QCOMPARE(set.GetHighPass(), set.GetAt(s.bands));
            QCOMPARE(set.GetLowPass(), set.GetAt(s.bands + 1));
            QCOMPARE(set.GetHighPass()->GetType(), int(FilterHighPass));
        }
    }
    QCOMPARE(sets.Set(2).GetAt(19)->Band(), &st.Image.Mic1.Eq[19]);
    QCOMPARE(sets.Set(kFirstOutputSet + 8 + 3).GetLowPass()->Crossover(), &st.Image.Outputs[1][3].Lpf);
    QCOMPARE(static_cast<void*>(sets.Set(kDynEqLSet + 1).GetAt(2)->Band()),
             static_cast<void*>(&st.Image.MusicR.DynEq[2]));
}

namespace {

// Twenty bands of every type and both crossovers, edited through the band objects.
void BusyBands(CKTVEQ& mic)
{
    for (int i = 0; i < 20; ++i) {
        CFilter* f = mic.GetAt(i);
        f->SetType(1 + i % 3);
        f->SetGainCode(40 + i * 7);
        f->SetQCode(5 + i * 4);
        f->SetFreqCode(20 + i * 17);
    }
    mic.GetHighPass()->SetCrossoverType(9);
    mic.GetHighPass()->SetCrossoverFreqCode(60);
    mic.GetLowPass()->SetCrossoverType(11);
    mic.GetLowPass()->SetCrossoverFreqCode(320);
}

} // namespace

void FilterTest::sumMatchesChannelResponse()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CKTVEQ& mic = sets.Set(2);
    mic.SetPlotRect(kPlot);
    // Edit through the band objects, then check the cached sum against the response
    // computed straight from the records.
    BusyBands(mic);
    mic.ComputeSum();
    DbArray expected;
    QVERIFY(ViewResponse(st.Image, 2, expected));
    for (int i = 0; i < kGridPoints; ++i) {
        const QPointF p = mic.SumPoints()[static_cast<std::size_t>(i)];
        QVERIFY(std::abs(p.y() - (YOfDb(expected[i], kH) + kPlotTop)) < 1e-6);
        QVERIFY(std::abs(p.x() - (XOfFreq(FrequencyGrid[i], kW) + kPlotLeft)) < 1e-9);
    }
}

void FilterTest::sumFollowsEveryChangeExactly_data()
{
    // What one change does to the set; the sum was taken before it.
    using Change = SetChange;
    QTest::addColumn<Change>("change");
    QTest::newRow("first band dragged") << Change([](DeviceState&, CKTVEQ& s) {
        CFilter* f = s.GetAt(0);
        f->BeginDrag(f->MarkerCentre());
        f->DragTo(f->MarkerCentre() + QPoint(30, -20));
    });
    QTest::newRow("middle band's Q dragged") << Change([](DeviceState&, CKTVEQ& s) {
        CFilter* f = s.GetAt(9);
        f->BeginQDrag();
        f->DragQ(f->MarkerCentre().x() + 40);
    });
    QTest::newRow("last band's type") << Change([](DeviceState&, CKTVEQ& s) { s.GetAt(19)->SetType(BandHighShelf); });
    QTest::newRow("a band bypassed") << Change([](DeviceState&, CKTVEQ& s) { s.GetAt(4)->SetType(BandBypass); });
    QTest::newRow("high-pass pulled off the left") << Change([](DeviceState&, CKTVEQ& s) {
        CFilter* f = s.GetHighPass();
        f->BeginDrag(f->MarkerCentre());
        f->DragCrossoverTo(QPoint(0, f->MarkerCentre().y()));
    });
    QTest::newRow("low-pass type") << Change([](DeviceState&, CKTVEQ& s) { s.GetLowPass()->SetCrossoverType(3); });
    QTest::newRow("records refilled, then reloaded") << Change([](DeviceState& st, CKTVEQ& s) {
        st.Image.Mic1.Eq[2] = Band(200, 190, 20, BandPeaking);
        st.Image.Mic1.Eq[15] = Band(300, 30, 9, BandHighShelf);
        s.Reload();
    });
    QTest::newRow("bands changed one after another") << Change([](DeviceState&, CKTVEQ& s) {
        for (int i : {9, 3, 15, 3, 0, 21, 12}) {
            s.GetAt(i)->SetGainCode(30 + i * 9);
            s.ComputeSum();
        }
        s.GetAt(7)->SetQCode(33);
    });
    QTest::newRow("a taller plot") << Change([](DeviceState&, CKTVEQ& s) { s.SetPlotRect(kPlot.adjusted(0, 0, 0, 60)); });
    QTest::newRow("nothing") << Change([](DeviceState&, CKTVEQ&) {});
}

// The sum is kept between calls and added up again only from the changed filter on: after
// any change it must be what a whole sum in filter order gives, to the last bit.
void FilterTest::sumFollowsEveryChangeExactly()
{
    using Change = SetChange;
    QFETCH(Change, change);
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CKTVEQ& mic = sets.Set(2);
    mic.SetPlotRect(kPlot);
    BusyBands(mic);
    mic.ComputeSum();
    const auto before = mic.SumPoints();
    const auto revision = mic.SumRevision();

    change(st, mic);
    mic.ComputeSum();
    DbArray sum{};
    for (int k = 0; k < mic.GetSize(); ++k)
        for (int i = 0; i < kGridPoints; ++i)
            sum[i] += mic.GetAt(k)->Decibels()[i];
    const int h = mic.PlotSize().height();
    for (int i = 0; i < kGridPoints; ++i) {
        const double y = mic.SumPoints()[static_cast<std::size_t>(i)].y();
        const double whole = PinCoordinate(YOfDb(sum[i], h)) + kPlotTop;
        QVERIFY2(y == whole, qPrintable(QStringLiteral("point %1: %2 against %3").arg(i).arg(y, 0, 'g', 17).arg(whole, 0, 'g', 17)));
    }
    // Every row changes the curve but the last: the revision says so.
    const bool changed = QByteArray(QTest::currentDataTag()) != "nothing";
    QCOMPARE(mic.SumPoints() != before, changed);
    QCOMPARE(mic.SumRevision() != revision, changed);
}

void FilterTest::flatSetIsStraightLine()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CKTVEQ& out = sets.Set(kFirstOutputSet);
    out.SetPlotRect(kPlot);
    // Peaking bands at 0 dB and bypassed crossovers add nothing.
    for (int i = 0; i < 10; ++i)
        out.GetAt(i)->SetType(BandPeaking);
    out.ComputeSum();
    for (const QPointF& p : out.SumPoints())
        QCOMPARE(p.y(), YOfDb(0.0, kH) + kPlotTop);
}

void FilterTest::outputViewsFollowOutputMode()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    struct Case {
        int mode;
        int set; // -1: none
    };
    for (const Case c : {Case{1, kFirstOutputSet + 2}, Case{2, kFirstOutputSet + 10}, Case{3, kFirstOutputSet + 18},
                         Case{0, kFirstOutputSet + 2}, Case{4, -1}}) {
        st.Image.OutputMode = static_cast<u8>(c.mode);
        CKTVEQ* set = sets.ForView(10);
        QCOMPARE(set, c.set < 0 ? nullptr : &sets.Set(c.set));
    }
    QCOMPARE(sets.ForView(16), &sets.Set(kDynEqLSet));
    QCOMPARE(sets.ForView(18), nullptr);
    QCOMPARE(sets.ForView(-1), nullptr);
}

void FilterTest::reloadPicksUpNewRecords()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CKTVEQ& right = sets.Set(kFirstOutputSet + 8 + 5); // group 2, Rear R
    right.SetPlotRect(kPlot);
    QVERIFY(AllZero(right.GetAt(0)->Decibels()));
    st.Image.Outputs[1][4].Eq[0] = Band(204, 180, 16, BandPeaking);
    st.Image.Outputs[1][4].Hpf = Crossover(0, 100, 4);
    CopyOutputLeftToRight(st, 13); // reloads the right channel in every group
    QCOMPARE(right.GetAt(0)->GetGainCode(), 180);
    QCOMPARE(right.GetAt(0)->GetType(), int(BandPeaking));
    QCOMPARE(right.GetAt(0)->Decibels()[239], 12.0);
    QVERIFY(!AllZero(right.GetHighPass()->Decibels()));
    QCOMPARE(right.GetAt(0)->MarkerRect().top(), kPlotTop);
}

void FilterTest::reloadFromWorkerThreadRunsOnGuiThread()
{
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CFilter* band = sets.Set(4).GetAt(2);
    std::thread worker([&] {
        std::lock_guard guard(st.ImageLock);
        st.Image.EchoA.Eq[2] = Band(100, 30, 20, BandLowShelf);
        st.ReloadBandSet(4);
    });
    worker.join();
    // Nothing touched the band objects from the worker...
    QCOMPARE(band->GetType(), int(BandBypass));
    // ...the GUI thread picks the reload up from its event loop.
    QTRY_COMPARE(band->GetType(), int(BandLowShelf));
    QCOMPARE(band->GetGainCode(), 30);
    QCOMPARE(band->GetFreqCode(), 100);
}

QTEST_MAIN(FilterTest)
#include "filter_test.moc"
