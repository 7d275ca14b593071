// "Import filters…", "Fit to measurement…" and "Export filters…" in the window: offered by the curve view of
// every page with bands, and an import applied in the preview reaches the processor.
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <map>

#include "app/EditCommands.h"
#include "app/FilterSetCommands.h"
#include "app/UndoHistory.h"
#include "app/sim_console.h"
#include "model/FilterSetText.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/FilterSetDialog.h"

using namespace kelvo;

namespace {

using Console = test::SimConsole;

const QString kImport = QString::fromUtf8("Import filters…");
const QString kExport = QString::fromUtf8("Export filters…");
const QString kFit = QString::fromUtf8("Fit to measurement…");

// The texts of the popup a right click away from the markers opens on w.
QStringList MenuAt(QWidget* w)
{
    QStringList texts;
    QTimer::singleShot(50, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(top);
            if (!menu || !menu->isVisible())
                continue;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
            menu->close();
        }
    });
    const QPoint at(w->width() / 2, 12); // the plot's top edge: no marker there
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
    QTest::qWait(100);
    return texts;
}

CFStatic* ShownView(CPage& page)
{
    for (CFStatic* v : page.findChildren<CFStatic*>())
        if (v->isVisible())
            return v;
    return nullptr;
}

} // namespace

class FilterSetMenuTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageWithBandsOffersImportAndExport()
    {
        Console c;
        QVERIFY(c.WaitReadBack()); // the window is disabled while it reads back
        for (int tab = 0; tab <= 8; ++tab) {
            c.Open(tab);
            CFStatic* view = ShownView(c.w->Page(tab));
            QVERIFY2(view, qPrintable(QString("tab %1 shows no curve view").arg(tab)));
            const QStringList texts = MenuAt(view);
            if (tab == 1) { // the dynamic EQ: the window's own menu only
                QVERIFY(!texts.isEmpty());
                QVERIFY(!texts.contains(kImport));
            } else {
                QVERIFY2(texts == QStringList({kImport, kFit, kExport}), qPrintable(QString("tab %1: %2").arg(tab).arg(texts.join('|'))));
            }
        }
    }

    void anAppliedImportReachesTheProcessorAndExportGivesItBack()
    {
        Console c;
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.WaitSynced());
        c.TakeChanges();
        c.Open(0);
        CFStatic* view = ShownView(c.w->Page(0));
        QVERIFY(view);
        QCOMPARE(view->ViewId(), 0);

        const QString in = c.dir.filePath("room.txt");
        {
            QFile f(in);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Filter 1: ON PK Fc 1000 Hz Gain 3.0 dB Q 1.00\r\nFilter 2: ON LSC Fc 105 Hz Gain -6.0 dB Q 0.71\r\n");
        }
        const QString out = c.dir.filePath("back.txt");
        RoomContext ctx = c.w->RoomTools();
        QString next = in;
        ctx.fileDialog = [&](const PresetCommands::FileRequest& r) { return r.filter == QLatin1String("*.txt") ? next : QString(); };
        const EqBand* bands = c.st.Image.MusicL.Eq;
        EqBand before[15];
        std::memcpy(before, bands, sizeof before);

        QMenu menu;
        AddFilterSetEntries(menu, *view, ctx, [] {});
        QCOMPARE(menu.actions().size(), 3);
        menu.actions()[0]->trigger();
        FilterSetDialog* dlg = c.w->findChild<FilterSetDialog*>();
        QVERIFY(dlg && dlg->isVisible());
        QPushButton* apply = nullptr;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Apply"))
                apply = b;
        QVERIFY(apply);
        apply->click();
        QVERIFY(c.WaitSynced());

        // Exactly the bands that changed went out, once each (MusicL's are band frames 0..14).
        std::map<int, int> expected, sent;
        for (int i = 0; i < 15; ++i)
            if (std::memcmp(&bands[i], &before[i], sizeof(EqBand)) != 0)
                expected[i] = 1;
        QVERIFY(expected.count(0) && expected.count(1));
        for (const test::Frame& f : c.TakeChanges()) {
            QCOMPARE(int(f[4]), int(code::EqBand));
            ++sent[f[5]];
        }
        QCOMPARE(sent, expected);
        QCOMPARE(c.proc->Snapshot().Image.MusicL.Eq[0].Freq, std::uint16_t(204));
        EqBand applied[15];
        std::memcpy(applied, bands, sizeof applied);

        // The whole Apply is one undo step: undoing it gives the processor its old bands back,
        // redoing it the applied ones.
        UndoHistory& history = c.w->Edits().History();
        QCOMPARE(history.Stack().count(), 1);
        QCOMPARE(history.UndoText(), QStringLiteral("Undo Music L filter import"));
        history.Undo();
        QVERIFY(c.WaitSynced());
        QVERIFY(std::memcmp(bands, before, sizeof before) == 0);
        QVERIFY(std::memcmp(c.proc->Snapshot().Image.MusicL.Eq, before, sizeof before) == 0);
        history.Redo();
        QVERIFY(c.WaitSynced());
        QVERIFY(std::memcmp(c.proc->Snapshot().Image.MusicL.Eq, applied, sizeof applied) == 0);
        c.TakeChanges();

        next = out;
        menu.actions()[2]->trigger();
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("Filter  1: ON  PK  Fc 1000 Hz Gain 3.0 dB Q 1\n"));
        QVERIFY(text.endsWith("Channel: MusicL\n"));
        FilterSetText set;
        FilterTextError err;
        QVERIFY(ParseFilterSetText(text.toStdString(), set, err));
        QCOMPARE(int(set.filters.size()), 15);
    }
};

QTEST_MAIN(FilterSetMenuTest)
#include "filterset_menu_test.moc"
