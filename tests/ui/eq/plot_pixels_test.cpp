// The plot's paint shortcuts against the painter calls they stand for, pixel for pixel:
// a band's area filled from its polygon cut to a box's columns, and opaque fills written
// straight into an image's rows.
#include <QPainter>
#include <QtTest>

#include <random>

#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/eq/EqBandSets.h"
#include "ui/eq/EqGeometry.h"
#include "ui/eq/PlotPixels.h"

using namespace kelvo;

namespace {

const QRect kPlot(kPlotLeft, kPlotTop, 700, 240);

QImage Blank(qreal ratio)
{
    QImage img(QSize(qCeil(kPlot.width() * ratio), qCeil(kPlot.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::black);
    return img;
}

// The polygon filled as the view fills it, under a clip of box, in client coordinates.
template <typename Points>
QImage Filled(qreal ratio, const QRect& box, const Points& pts, int n)
{
    QImage img = Blank(ratio);
    QPainter p(&img);
    p.translate(-kPlot.topLeft());
    p.setClipRect(box);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(68, 86, 98));
    p.drawPolygon(pts.data(), n);
    return img;
}

} // namespace

class PlotPixelsTest : public QObject {
    Q_OBJECT
private slots:
    void aTrimmedAreaFillsTheBoxAsTheWholeOne_data();
    void aTrimmedAreaFillsTheBoxAsTheWholeOne();
    void rowFillsWriteWhatThePainterFills();
};

void PlotPixelsTest::aTrimmedAreaFillsTheBoxAsTheWholeOne_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("ratio 1") << 1.0;
    QTest::newRow("ratio 2") << 2.0;
    QTest::newRow("ratio 1.5") << 1.5;
    QTest::newRow("ratio 1.25") << 1.25;
}

void PlotPixelsTest::aTrimmedAreaFillsTheBoxAsTheWholeOne()
{
    QFETCH(qreal, ratio);
    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    CKTVEQ& set = sets.Set(0);
    set.SetPlotRect(kPlot);
    std::mt19937 rng(23);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int boxes = 0, reached = 0;
    for (int band = 0; band < set.GetSize(); ++band) {
        CFilter* f = set.GetAt(band);
        // Narrow and wide, boost and cut, every kind of band.
        f->SetType(band % 4);
        f->SetFreqCode(pick(0, kFreqCodeMax));
        f->SetGainCode(pick(0, 180));
        f->SetQCode(pick(0, kQCodeMax));
        const auto& poly = f->Polygon();
        std::vector<QRect> tried = {kPlot, QRect(kPlot.left(), kPlot.top(), 1, kPlot.height()),
                                    QRect(kPlot.right(), kPlot.top(), 1, kPlot.height())};
        // Boxes anywhere, and boxes about the band's peak, where its edges are steepest.
        const int peak = f->MarkerCentre().x();
        for (int i = 0; i < 12; ++i) {
            const int l = i % 2 ? pick(kPlot.left(), kPlot.right()) : std::clamp(peak + pick(-90, 30), kPlot.left(), kPlot.right());
            tried.emplace_back(l, pick(kPlot.top(), kPlot.bottom()), pick(1, 120), pick(1, 160));
        }
        for (const QRect& box : tried) {
            std::array<QPoint, kPolygonPoints + 2> cut;
            const int n = TrimmedArea(poly, box.left(), box.right(), cut);
            QVERIFY(n >= 3);
            const QImage whole = Filled(ratio, box, poly, kPolygonPoints);
            const QImage trimmed = Filled(ratio, box, cut, n);
            QVERIFY2(whole == trimmed, qPrintable(QStringLiteral("band %1, box %2,%3 %4x%5")
                                                      .arg(band).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
            ++boxes;
            reached += whole != Blank(ratio);
        }
    }
    // Many boxes had some of the area in them: the comparison was not of empty images alone.
    QVERIFY2(reached * 4 > boxes, qPrintable(QStringLiteral("%1 of %2").arg(reached).arg(boxes)));
}

void PlotPixelsTest::rowFillsWriteWhatThePainterFills()
{
    for (const int ratio : {1, 2}) {
        QImage painted = Blank(ratio);
        QImage written = Blank(ratio);
        std::mt19937 rng(ratio);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        QPainter p(&painted);
        uchar* bits = written.bits();
        for (int i = 0; i < 40; ++i) {
            // Some reach past the image's edges.
            const QRect r(pick(-20, kPlot.width()), pick(-20, kPlot.height()), pick(1, 200), pick(1, 100));
            const QColor c(pick(0, 255), pick(0, 255), pick(0, 255));
            p.fillRect(r, c);
            FillDevicePixels(bits, written, QRect(r.topLeft() * ratio, r.size() * ratio), c.rgba());
        }
        p.end();
        QVERIFY2(painted == written, qPrintable(QStringLiteral("ratio %1").arg(ratio)));
    }
}

QTEST_MAIN(PlotPixelsTest)
#include "plot_pixels_test.moc"
