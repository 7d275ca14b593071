// Every curve view of one random preset, at rest and with a band shown, compared pixel
// for pixel with images rendered before the view learnt to cache and coalesce. Run with
// KELVO_WRITE_CURVE_REFS=DIR to write the images instead (only ever from the old code).
// The arrows where a sum leaves the scale came later: their boxes are left out of the
// comparison, and each must show the curve's red.
#include <QtTest>

#include <algorithm>
#include <random>

#include "dsp/ChannelCurve.h"
#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"

using namespace kelvo;

namespace {

const QString kRefDir = QStringLiteral(KELVO_TEST_DATA_DIR "/curves");

// In-range codes everywhere a view reads, a few bypassed channels, scene 2.
void RandomPreset(ParamImage& img, std::mt19937& rng)
{
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    img.OutputMode = 2;
    for (int view = 0; view < kViewCount; ++view) {
        ViewFilters v;
        if (!ViewFilterSet(img, view, v))
            continue;
        for (int i = 0; i < v.count; ++i) {
            const auto fill = [&](auto& band) {
                band.Freq = static_cast<std::uint16_t>(pick(0, kFreqCodeMax));
                band.Gain = static_cast<u8>(pick(0, 180));
                band.Q = static_cast<u8>(pick(0, kQCodeMax));
                band.Type = static_cast<u8>(pick(0, 3));
            };
            if (v.bands)
                fill(const_cast<EqBand&>(v.bands[i]));
            else
                fill(const_cast<DynEqBand&>(v.dynBands[i]));
        }
        for (const CrossoverFilter* x : {v.highPass, v.lowPass}) {
            if (!x)
                continue;
            auto& f = const_cast<CrossoverFilter&>(*x);
            f.Freq = static_cast<std::uint16_t>(pick(0, kFreqCodeMax));
            f.Type = static_cast<u8>(pick(0, kCrossoverTypeCount - 1));
        }
    }
    img.Mic2.EqBypass = 1;
    img.Reverb.EqBypass = 1;
    img.Outputs[1][3].EqBypass = 1;
}

int PageGroup(int view)
{
    if (view <= 1)
        return 0;
    if (view <= 3)
        return 2;
    if (view <= 7)
        return 3;
    return view >= kMusicLDynEqView ? 1 : 4;
}

} // namespace

class CurvePixelsTest : public QObject {
    Q_OBJECT
private slots:
    void everyViewAsBefore();
};

void CurvePixelsTest::everyViewAsBefore()
{
    const QByteArray writeDir = qgetenv("KELVO_WRITE_CURVE_REFS");
    const QString family = QFontInfo(CFStatic::LabelFont()).family();
    if (writeDir.isEmpty()) {
        QFile font(kRefDir + QStringLiteral("/FONT"));
        QVERIFY(font.open(QIODevice::ReadOnly));
        const QString madeWith = QString::fromUtf8(font.readAll()).trimmed();
        if (madeWith != family)
            QSKIP(qPrintable(QStringLiteral("references drawn with %1, this machine draws labels with %2").arg(madeWith, family)));
    } else {
        QDir().mkpath(QString::fromLocal8Bit(writeDir));
        QFile font(QString::fromLocal8Bit(writeDir) + QStringLiteral("/FONT"));
        QVERIFY(font.open(QIODevice::WriteOnly));
        font.write(family.toUtf8() + '\n');
    }

    DeviceState st;
    ResetImage(st);
    std::mt19937 rng(20261231);
    RandomPreset(st.Image, rng);
    EqBandSets sets(st);
    sets.ReloadBandSet(BandSetObserver::kAll);

    int arrowsSeen = 0;
    for (int view = 0; view < kViewCount; ++view) {
        CFStatic w(sets);
        w.resize(du::Size(706, 167));
        w.InitPlot();
        w.LayoutSets(PageGroup(view));
        w.SelectView(view);
        const int bands = w.BandSet() ? w.BandSet()->GetSize() : 0;
        // At rest, then with a band's area shown, then with a crossover's text.
        const int shown[] = {-1, bands > 0 ? (view * 7) % bands : -1, bands - 1};
        for (int k = 0; k < 3; ++k) {
            if (k > 0 && shown[k] < 0)
                continue;
            w.Redraw(shown[k], false);
            const QImage got = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QString name = QStringLiteral("view%1-%2.png").arg(view, 2, 10, QLatin1Char('0')).arg(k);
            if (!writeDir.isEmpty()) {
                QVERIFY(got.save(QString::fromLocal8Bit(writeDir) + QLatin1Char('/') + name));
                continue;
            }
            const QImage want = QImage(kRefDir + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!want.isNull(), qPrintable(name));
            QCOMPARE(got.size(), want.size());
            const std::vector<QRect> arrows = w.RangeArrowRects();
            const auto inArrow = [&](QPoint pt) {
                return std::any_of(arrows.begin(), arrows.end(), [&](const QRect& r) { return r.contains(pt); });
            };
            int differing = 0;
            QPoint first;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    if (got.pixel(x, y) != want.pixel(x, y) && !inArrow(QPoint(x, y)) && differing++ == 0)
                        first = QPoint(x, y);
            for (const QRect& r : arrows) {
                int red = 0;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        red += got.pixel(x, y) == qRgb(255, 49, 68);
                QVERIFY2(red >= 10, qPrintable(QStringLiteral("%1: arrow at (%2, %3) has %4 red pixels")
                                                   .arg(name).arg(r.x()).arg(r.y()).arg(red)));
            }
            arrowsSeen += static_cast<int>(arrows.size());
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, the first at (%3, %4): %5 for %6")
                                                    .arg(name).arg(differing).arg(first.x()).arg(first.y())
                                                    .arg(got.pixel(first), 8, 16).arg(want.pixel(first), 8, 16)));
        }
    }
    // The random preset pushes several sums off the scale.
    if (writeDir.isEmpty())
        QVERIFY(arrowsSeen > 0);
}

QTEST_MAIN(CurvePixelsTest)
#include "curve_pixels_test.moc"
