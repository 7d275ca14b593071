// The boxes a step's repaint is cut into: they cover every changed piece inside the plot,
// never overlap (each pixel painted once), stay in the plot, and stay few.
#include <QRandomGenerator>
#include <QtTest>

#include <vector>

#include "ui/eq/EqGeometry.h"
#include "ui/eq/PlotDamage.h"

using namespace kelvo;

using Rects = std::vector<QRect>;
Q_DECLARE_METATYPE(Rects)

namespace {

const QRect kPlot(kPlotLeft, kPlotTop, 700, 240);

qint64 Area(const QRegion& r)
{
    qint64 a = 0;
    for (const QRect& x : r)
        a += qint64(x.width()) * x.height();
    return a;
}

// A thin changed stretch of a curve: short boxes along a slope, as a drag step gives.
Rects Curve(int fromX, int toX, int y0, int y1)
{
    Rects out;
    for (int x = fromX; x < toX; x += 13) {
        const int y = y0 + (y1 - y0) * (x - fromX) / std::max(1, toX - fromX);
        out.push_back(QRect(x, y - 4, 14, 9));
    }
    return out;
}

} // namespace

class PlotCoverTest : public QObject {
    Q_OBJECT
private slots:
    void coversWithoutOverlap_data();
    void coversWithoutOverlap();
    void wholePlotIsOneBox();
    void regionOfPiecesIsTheirUnion_data();
    void regionOfPiecesIsTheirUnion();
};

void PlotCoverTest::coversWithoutOverlap_data()
{
    QTest::addColumn<Rects>("pieces");
    QTest::addColumn<int>("maxBoxes");
    QTest::addColumn<double>("maxShare"); // of the plot's pixels

    QTest::newRow("nothing") << Rects{} << 0 << 0.0;
    QTest::newRow("one marker") << Rects{QRect(300, 100, 20, 16)} << 1 << 0.01;
    QTest::newRow("a marker on a strip edge")
        << Rects{QRect(kPlot.left() + 90, 100, 12, 12)} << 2 << 0.01;
    QTest::newRow("far apart, left and right")
        << Rects{QRect(kPlot.left() + 2, 30, 10, 10), QRect(kPlot.right() - 12, 200, 10, 10)} << 2 << 0.01;
    QTest::newRow("pieces leaving the plot")
        << Rects{QRect(kPlot.left() - 20, kPlot.top() - 20, 40, 40), QRect(kPlot.right() - 5, 100, 50, 10)} << 2 << 0.02;
    Rects sweep = Curve(kPlot.left(), kPlot.right(), 60, 200);
    QTest::newRow("a sloping curve across the plot") << sweep << 8 << 0.6;
    Rects flat = Curve(kPlot.left(), kPlot.right(), 120, 124);
    QTest::newRow("a flat curve across the plot") << flat << 8 << 0.1;
    Rects crowded = Curve(kPlot.left() + 200, kPlot.left() + 400, 80, 150);
    crowded.push_back(QRect(kPlot.left() + 250, 140, 200, 60)); // the band's area under it
    crowded.push_back(QRect(kPlot.left() + 290, 70, 30, 14));   // marker and text
    QTest::newRow("curve, area and marker together") << crowded << 4 << 0.25;
}

void PlotCoverTest::coversWithoutOverlap()
{
    QFETCH(Rects, pieces);
    QFETCH(int, maxBoxes);
    QFETCH(double, maxShare);
    const Rects boxes = CoverRects(pieces, kPlot);
    QVERIFY2(int(boxes.size()) <= maxBoxes, qPrintable(QStringLiteral("%1 boxes").arg(boxes.size())));
    QRegion covered;
    qint64 sum = 0;
    for (const QRect& b : boxes) {
        QVERIFY(!b.isEmpty());
        QVERIFY(kPlot.contains(b));
        QVERIFY2(!covered.intersects(b), "two boxes overlap");
        covered += b;
        sum += qint64(b.width()) * b.height();
    }
    QCOMPARE(Area(covered), sum);
    for (const QRect& piece : pieces) {
        const QRegion left = QRegion(piece.intersected(kPlot)).subtracted(covered);
        QVERIFY2(left.isEmpty(), "a changed piece is not covered");
    }
    const double share = double(sum) / (double(kPlot.width()) * kPlot.height());
    QVERIFY2(share <= maxShare, qPrintable(QStringLiteral("%1 of the plot").arg(share)));
    // The region form is the same cover, and covering it again changes nothing.
    QCOMPARE(CoverRegion(pieces, kPlot), covered);
    QCOMPARE(Area(QRegion(covered)), Area(CoverRegion(CoverRects(covered, kPlot), kPlot)));
}

void PlotCoverTest::wholePlotIsOneBox()
{
    const Rects boxes = CoverRects(QRegion(kPlot), kPlot);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes.front(), kPlot);
}

void PlotCoverTest::regionOfPiecesIsTheirUnion_data()
{
    QTest::addColumn<Rects>("pieces");
    QTest::newRow("none") << Rects{};
    QTest::newRow("empty ones only") << Rects{QRect(), QRect(10, 10, 0, 5)};
    QTest::newRow("one") << Rects{QRect(5, 6, 7, 8)};
    QTest::newRow("the same twice") << Rects{QRect(5, 6, 7, 8), QRect(5, 6, 7, 8)};
    QTest::newRow("side by side, touching") << Rects{QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)};
    QTest::newRow("side by side, touching, one taller") << Rects{QRect(0, 0, 10, 10), QRect(10, 3, 10, 20)};
    QTest::newRow("one on the other, touching") << Rects{QRect(0, 0, 10, 10), QRect(0, 10, 10, 10)};
    QTest::newRow("a cross") << Rects{QRect(0, 10, 50, 5), QRect(20, 0, 5, 40)};
    QTest::newRow("one inside another") << Rects{QRect(0, 0, 50, 50), QRect(10, 10, 5, 5)};
    QTest::newRow("a gap between bands") << Rects{QRect(0, 0, 10, 10), QRect(0, 20, 10, 10), QRect(30, 5, 4, 20)};
    QTest::newRow("a drag's pieces") << Curve(kPlot.left(), kPlot.right(), 60, 200);
    // Overlapping, touching and nested pieces at random: the sweep's every case at once.
    for (int seed = 1; seed <= 6; ++seed) {
        QRandomGenerator rng(static_cast<quint32>(seed));
        Rects many;
        for (int i = 0; i < 40 * seed; ++i)
            many.push_back(QRect(rng.bounded(60) * 4, rng.bounded(40) * 3, rng.bounded(1, 12) * 4, rng.bounded(1, 10) * 3));
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << many;
    }
}

// The damage goes to the window as a region: the same one, rectangle for rectangle, as
// uniting the pieces one by one gives.
void PlotCoverTest::regionOfPiecesIsTheirUnion()
{
    QFETCH(Rects, pieces);
    QRegion united;
    for (const QRect& r : pieces)
        united += r;
    const QRegion swept = UniteRects(pieces);
    QCOMPARE(swept, united);
    QCOMPARE(swept.rectCount(), united.rectCount());
    QCOMPARE(std::vector<QRect>(swept.begin(), swept.end()), std::vector<QRect>(united.begin(), united.end()));
    QCOMPARE(swept.boundingRect(), united.boundingRect());
    // Region operations on it behave as on the united one.
    const QRect probe(13, 17, 90, 40);
    QCOMPARE(swept.intersected(probe), united.intersected(probe));
    QCOMPARE(swept.contains(probe), united.contains(probe));
    QCOMPARE((swept + QRegion(probe)), (united + QRegion(probe)));
}

QTEST_MAIN(PlotCoverTest)
#include "plot_cover_test.moc"
