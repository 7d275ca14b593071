// Where the summed curve leaves the scale, an arrow on the plot's edge says which way.
#include <QtTest>

#include "ui/eq/EqGeometry.h"
#include "ui/eq/PlotDamage.h"

using namespace kelvo;

using SumCurve = std::array<QPointF, kGridPoints>;
Q_DECLARE_METATYPE(SumCurve)

namespace {

const QRect kPlot(kPlotLeft, kPlotTop, 700, 240);

// A flat 0 dB curve across the plot, with the given stretches moved to y.
SumCurve Curve(std::initializer_list<std::tuple<int, int, double>> bumps)
{
    SumCurve c{};
    for (int i = 0; i < kGridPoints; ++i)
        c[std::size_t(i)] = QPointF(kPlotLeft + XOfFreq(FrequencyGrid[std::size_t(i)], kPlot.width()),
                                    kPlotTop + YOfDb(0.0, kPlot.height()));
    for (const auto& [from, to, y] : bumps)
        for (int i = from; i <= to; ++i)
            c[std::size_t(i)].setY(y);
    return c;
}

} // namespace

class RangeArrowsTest : public QObject {
    Q_OBJECT
private slots:
    void arrows_data();
    void arrows();
    void farthestPointAndPlotEdges();
};

void RangeArrowsTest::arrows_data()
{
    QTest::addColumn<SumCurve>("curve");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    const double above = kPlot.top() - 5.0, below = kPlot.top() + kPlot.height() + 5.0;
    QTest::newRow("inside the scale") << Curve({}) << 0 << 0;
    QTest::newRow("exactly +12 dB is still inside") << Curve({{100, 140, double(kPlot.top())}}) << 0 << 0;
    QTest::newRow("above once") << Curve({{200, 230, above}}) << 1 << 0;
    QTest::newRow("below once") << Curve({{10, 60, below}}) << 0 << 1;
    QTest::newRow("above twice, far apart") << Curve({{60, 80, above}, {300, 320, above}}) << 2 << 0;
    QTest::newRow("above twice, an arrow apart") << Curve({{200, 203, above}, {205, 208, above}}) << 1 << 0;
    QTest::newRow("up and down") << Curve({{40, 70, below}, {250, 280, above}}) << 1 << 1;
    QTest::newRow("beyond the right edge only (past 30 kHz)") << Curve({{416, 419, above}}) << 0 << 0;
}

void RangeArrowsTest::arrows()
{
    QFETCH(SumCurve, curve);
    QFETCH(int, up);
    QFETCH(int, down);
    const std::vector<RangeArrow> got = RangeArrows(curve, kPlot);
    QCOMPARE(int(std::count_if(got.begin(), got.end(), [](const RangeArrow& a) { return a.up; })), up);
    QCOMPARE(int(std::count_if(got.begin(), got.end(), [](const RangeArrow& a) { return !a.up; })), down);
    for (const RangeArrow& a : got) {
        QVERIFY(kPlot.contains(a.box));
        // On the edge the curve left by.
        QCOMPARE(a.up ? a.box.top() : a.box.bottom(), a.up ? kPlot.top() + 1 : kPlot.bottom() - 1);
    }
}

void RangeArrowsTest::farthestPointAndPlotEdges()
{
    auto c = Curve({{150, 190, kPlot.top() - 3.0}});
    c[170].setY(kPlot.top() - 40.0);
    std::vector<RangeArrow> got = RangeArrows(c, kPlot);
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].box.center().x(), int(std::floor(c[170].x())));

    // At the plot's left end the arrow stays whole inside the plot.
    got = RangeArrows(Curve({{0, 5, kPlot.top() - 9.0}}), kPlot);
    QCOMPARE(got.size(), std::size_t(1));
    QVERIFY(kPlot.contains(got[0].box));
    QVERIFY(got[0].box.left() > kPlot.left());
}

QTEST_MAIN(RangeArrowsTest)
#include "range_arrows_test.moc"
