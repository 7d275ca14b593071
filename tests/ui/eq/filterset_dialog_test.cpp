// The filter-set import preview: what its table and texts say, what Apply writes and the
// sync engine then sends, linked pairs, both languages, and what it draws.
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "dsp/FilterSetFit.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/FilterSetText.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"
#include "ui/eq/EqBandSets.h"
#include "ui/eq/FilterSetDialog.h"

using namespace kelvo;

namespace {

FilterSetText Parse(const char* text)
{
    FilterSetText set;
    FilterTextError err;
    if (!ParseFilterSetText(text, set, err))
        qFatal("test file does not parse: line %d: %s", err.line, err.message.c_str());
    return set;
}

const char* kMixed = "Filter Settings file\n"
                     "Preamp: -3.5 dB\n"
                     "Filter 1: ON PK Fc 62.5 Hz Gain -6.0 dB Q 4.30\n"
                     "Filter 2: OFF PK Fc 1000 Hz Gain 0.0 dB Q 1.00\n"
                     "Filter 3: ON NO Fc 60 Hz Q 10\n"
                     "Filter 4: ON HP Fc 80 Hz\n"
                     "Filter 5: ON HSC Fc 8000 Hz Gain 15 dB Q 0.7\n"
                     "Channel: L\n";

QString Cell(QTableWidget* t, int row, int col) { return t->item(row, col) ? t->item(row, col)->text() : QString(); }

// Runs the sync engine until it has nothing more than a poll to send: band frame
// index -> count.
std::map<int, int> BandFramesSent(DeviceState& st)
{
    std::map<int, int> sent;
    std::lock_guard lock(st.ImageLock);
    for (int i = 0; i < 500; ++i) {
        SyncStep(st);
        const std::uint8_t c = st.SyncFrame[4];
        if (c == code::MeterA || c == code::MeterB)
            break;
        if (c == code::EqBand)
            ++sent[st.SyncFrame[5]];
    }
    return sent;
}

struct Console {
    Console()
    {
        ResetImage(st);
        SyncShadowsFromEdit(st, 1);
        sets = std::make_unique<EqBandSets>(st);
    }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
};

} // namespace

class FilterSetDialogTest : public QObject {
    Q_OBJECT
private slots:
    void TableSaysWhatBecameOfEachFilter()
    {
        Console c;
        FilterSetDialog dlg(c.st, 4, Parse(kMixed), QStringLiteral("EchoA"), false);
        QTableWidget* t = dlg.Table();
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(Cell(t, 0, 0), QStringLiteral("3"));
        // The nearest codes are 62.5 Hz -6.0 dB Q 4.2; the joint refinement may move each by three.
        QVERIFY2(Cell(t, 0, 2).startsWith(QLatin1String("Band 1: P ")), qPrintable(Cell(t, 0, 2)));
        const FitEntry& first = dlg.Fit().entries[0];
        QVERIFY(std::abs(first.codes.Freq - first.nearest.Freq) <= 3 && std::abs(first.codes.Gain - first.nearest.Gain) <= 3);
        QCOMPARE(int(first.nearest.Freq), FreqCodeFromHz(62.5));
        QCOMPARE(Cell(t, 1, 2), QStringLiteral("skipped (OFF)"));
        QVERIFY(Cell(t, 2, 2).startsWith(QLatin1String("not applied")));
        QVERIFY2(Cell(t, 3, 2).startsWith(QLatin1String("offered to the crossover: H 12dB Butuerworth")), qPrintable(Cell(t, 3, 2)));
        QVERIFY2(Cell(t, 4, 2).contains(QLatin1String("clamped")), qPrintable(Cell(t, 4, 2)));
        QCOMPARE(Cell(t, 4, 3), QString::number(dlg.Fit().entries[4].deviationDb, 'f', 2) + " dB");
        QVERIFY(dlg.LeftOutText().contains(QLatin1String("line 5 not applied (the bands cannot do NO)")));
        QVERIFY(dlg.LeftOutText().contains(QLatin1String("Preamp -3.5 dB")));

        const QString before = dlg.LargestDeviationText();
        QVERIFY2(before.contains("): " + QString::number(dlg.Fit().maxDeviationDb, 'f', 2) + " dB"), qPrintable(before));
        // The joint refinement's figures, and the headroom the +12 dB shelf wants.
        QVERIFY2(before.contains(QLatin1String("before")) && before.contains(QLatin1String("after")), qPrintable(before));
        QVERIFY2(dlg.HeadroomText().contains(QLatin1String("Warning")), qPrintable(dlg.HeadroomText()));
        auto* box = dlg.findChild<QCheckBox*>();
        QVERIFY(box && box->isEnabled());
        box->setChecked(true);
        QVERIFY(dlg.UseCrossovers());
        QVERIFY(Cell(t, 3, 2).startsWith(QLatin1String("crossover: H")));
        QVERIFY(dlg.LargestDeviationText().contains("): " + QString::number(dlg.Fit().maxDeviationWithCrossoversDb, 'f', 2) + " dB"));
        QVERIFY(dlg.Fit().maxDeviationWithCrossoversDb < dlg.Fit().maxDeviationDb);
    }

    void ApplyWritesTheBandsAndTheEngineSendsExactlyThoseThatChanged()
    {
        Console c;
        const EchoBlock before = c.st.Image.EchoA;
        FilterSetDialog dlg(c.st, 4, Parse(kMixed), QStringLiteral("EchoA"), false);
        QCOMPARE(dlg.Apply(), 1);
        const EchoBlock& after = c.st.Image.EchoA;
        QCOMPARE(after.Eq[0].Type, u8(BandPeaking));
        QCOMPARE(after.Eq[4].Type, u8(BandHighShelf));
        QCOMPARE(after.Eq[4].Gain, u8(180)); // +15 dB clamped to +12
        // The bands no filter takes stay BY unless the fit placed a free band there
        // (here: to make up for the clamped +3 dB).
        const std::vector<int>& added = dlg.Fit().addedBands;
        for (int i : {1, 2, 3, 5, 6})
            if (std::find(added.begin(), added.end(), i) == added.end())
                QCOMPARE(after.Eq[i].Type, u8(BandBypass));
        QVERIFY(std::memcmp(&after.Hpf, &before.Hpf, sizeof after.Hpf) == 0); // the offer was not taken

        // Echo A's bands are numbers 90..96 of the band frames.
        std::map<int, int> expected;
        for (int i = 0; i < 7; ++i)
            if (std::memcmp(&after.Eq[i], &before.Eq[i], sizeof(EqBand)) != 0)
                expected[90 + i] = 1;
        QVERIFY(!expected.empty());
        QCOMPARE(BandFramesSent(c.st), expected);
    }

    void ALinkedPairIsWrittenThroughItsLeftSide()
    {
        Console c;
        c.st.Image.MusicSync = 1;
        const MusicChannel right = c.st.Image.MusicR;
        FilterSetDialog dlg(c.st, 1, Parse(kMixed), QStringLiteral("MusicL"), false);
        QCOMPARE(dlg.Apply(), 1);
        QCOMPARE(c.st.Image.MusicL.Eq[0].Type, u8(BandPeaking));
        QVERIFY(std::memcmp(&c.st.Image.MusicR, &right, sizeof right) == 0);
        // Unlinking copies the left side over, as for any edit of a linked pair.
        c.st.Image.MusicSync = 0;
        CopyMusicLeftToRight(c.st, 1);
        QVERIFY(std::memcmp(c.st.Image.MusicR.Eq, c.st.Image.MusicL.Eq, sizeof c.st.Image.MusicL.Eq) == 0);
    }

    void ChineseTexts()
    {
        Console c;
        FilterSetDialog dlg(c.st, 2, Parse(kMixed), QStringLiteral("Mic1"), true);
        QCOMPARE(dlg.Table()->horizontalHeaderItem(0)->text(), QString::fromUtf8("行"));
        QVERIFY(Cell(dlg.Table(), 0, 2).startsWith(QString::fromUtf8("频段 1：")));
        QVERIFY(dlg.LargestDeviationText().startsWith(QString::fromUtf8("最大偏差")));
        bool apply = false;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            apply = apply || b->text() == QString::fromUtf8("应用");
        QVERIFY(apply);
    }

    void DrawsTheThreeCurves()
    {
        Console c;
        FilterSetDialog dlg(c.st, 8, Parse(kMixed), QStringLiteral("Outputs[0][0]"), false);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QImage img = dlg.grab().toImage();
        int yellow = 0, red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                yellow += p.red() > 200 && p.green() > 150 && p.blue() < 80;
                red += p.red() > 200 && p.green() < 90 && p.blue() < 100;
            }
        QVERIFY2(yellow > 100, "the exact curve is not drawn");
        QVERIFY2(red > 100, "the fitted curve is not drawn");
        // For the README: KELVO_SCREENSHOT_DIR=res/app/screenshots writes the picture.
        const QByteArray dir = qgetenv("KELVO_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(img.convertToFormat(QImage::Format_RGB32).save(QString::fromLocal8Bit(dir) + "/filter-import-en.png"));
    }
};

QTEST_MAIN(FilterSetDialogTest)
#include "filterset_dialog_test.moc"
