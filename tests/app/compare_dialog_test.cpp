// "Compare with file" of a preset unlike the console everywhere: every row in the pages'
// words under its page and channel, counts that add up, and a filter that narrows.
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include <random>

#include "app/CompareDialog.h"
#include "model/DeviceState.h"
#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

using namespace kelvo;

namespace {

std::vector<std::uint8_t> RandomModeFile(const DeviceState& st, unsigned seed)
{
    std::mt19937 rng(seed);
    ParamImage img = st.Image;
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(&img), sizeof img);
    for (const FieldDef& f : FieldRegistry::ForImage().Fields()) {
        if (f.kind != FieldKind::Number)
            continue;
        const int step = std::max(1, f.step);
        WriteCode(f, bytes, f.minCode + static_cast<int>(rng() % unsigned((f.maxCode - f.minCode) / step + 1)) * step);
    }
    return EncodeModeFile(st.System, img);
}

QRegularExpression Counted() { return QRegularExpression(QStringLiteral("^(.+) \\((\\d+)\\)$")); }

} // namespace

class CompareDialogTest : public QObject {
    Q_OBJECT
private slots:
    void randomPresetInThePagesWordsGroupedAndFiltered_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::newRow("English") << 0;
        QTest::newRow("Chinese") << 1;
    }

    void randomPresetInThePagesWordsGroupedAndFiltered()
    {
        QFETCH(int, chinese);
        DeviceState st;
        ResetImage(st);
        UiState ui;
        ui.IsChinese = chinese;
        std::vector<CompareRow> rows = CompareWithModeFile(st, RandomModeFile(st, 3));
        QVERIFY(rows.size() > 500);
        const int total = static_cast<int>(rows.size());
        CompareDialog d(ui, QStringLiteral("room.dia"), rows, {});
        QTreeWidget* t = d.Tree();
        QCOMPARE(d.VisibleRows(), total);
        int counted = 0;
        for (int p = 0; p < t->topLevelItemCount(); ++p) {
            QTreeWidgetItem* page = t->topLevelItem(p);
            const auto pm = Counted().match(page->text(0));
            QVERIFY2(pm.hasMatch(), qPrintable(page->text(0)));
            int inPage = 0;
            for (int c = 0; c < page->childCount(); ++c) {
                QTreeWidgetItem* channel = page->child(c);
                const auto cm = Counted().match(channel->text(0));
                QVERIFY(cm.hasMatch());
                QCOMPARE(cm.captured(2).toInt(), channel->childCount());
                inPage += channel->childCount();
                for (int f = 0; f < channel->childCount(); ++f) {
                    QTreeWidgetItem* leaf = channel->child(f);
                    FieldRef ref;
                    QVERIFY(LookupField(leaf->toolTip(0).toStdString(), ref));
                    // Under its own page and channel, ending in the page's caption.
                    const FieldPlace place = PlaceOf(ref.def->name);
                    QCOMPARE(pm.captured(1).toStdString(), place.page.In(chinese));
                    QCOMPARE(cm.captured(1).toStdString(), place.channel.In(chinese));
                    QVERIFY(leaf->text(0).endsWith(QString::fromStdString(chinese ? ref.def->captionZh : ref.def->captionEn)));
                    QVERIFY(!leaf->text(0).contains(QLatin1String("MusicL.")));
                }
            }
            QCOMPARE(pm.captured(2).toInt(), inPage);
            counted += inPage;
        }
        QCOMPARE(counted, total);

        // The filter narrows to one channel's rows, and the counts follow.
        const QString mic = chinese ? QStringLiteral("话筒2") : QStringLiteral("Mic 2");
        d.Filter()->setText(mic);
        const int shown = d.VisibleRows();
        QVERIFY(shown > 0 && shown < total / 4);
        d.Filter()->setText(QStringLiteral("no such words"));
        QCOMPARE(d.VisibleRows(), 0);
        d.Filter()->clear();
        QCOMPARE(d.VisibleRows(), total);
        // Wider than the old box and resizable.
        QVERIFY(d.width() > 640);
        QVERIFY(d.isSizeGripEnabled());
    }
};

QTEST_MAIN(CompareDialogTest)
#include "compare_dialog_test.moc"
