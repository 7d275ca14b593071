// The menu bar and the status bar of the real window against the in-process simulator:
// the commands are there with their keys, the entries follow the state, and the status bar
// tells the link, the last undo step and the A/B slot shown.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>

#include "app/EditCommands.h"
#include "sim_console.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

QMenu* MenuTitled(QMenuBar& bar, const QString& title)
{
    for (QAction* a : bar.actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
            return a->menu();
    return nullptr;
}

// The menu as it shows when opened.
QStringList Entries(QMenu& menu)
{
    emit menu.aboutToShow();
    QStringList out;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            out << a->text().remove(QLatin1Char('&')) + (a->shortcut().isEmpty() ? QString() : QLatin1Char('\t') + a->shortcut().toString());
    return out;
}

} // namespace

class MenusTest : public QObject {
    Q_OBJECT
private slots:
    void everyMenuHoldsItsCommandsWithTheirKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("File") << "File"
                              << QStringList{"Import...\tCtrl+O", "Export...\tCtrl+S", "Import all...\tCtrl+Shift+O",
                                             "Export all...\tCtrl+Shift+S", "Compare with file…", "Print settings sheet…",
                                             "Save settings sheet as PDF…", "Quit\tCtrl+Q"};
        QTest::newRow("Edit") << "Edit"
                              << QStringList{"Undo\tCtrl+Z", "Redo\tCtrl+Shift+Z", "Copy to A\tShift+F5", "Copy to B\tShift+F6",
                                             "Switch to A\tF5", "Switch to B\tF6"};
        QTest::newRow("Device") << "Device" << QStringList{"Disconnect", "Recall mode...", "Store mode...", "Check ports..."};
        QTest::newRow("View") << "View" << QStringList{QString::fromUtf8("中文"), "English", "Easy Mode", "Full Mode"};
        QTest::newRow("Help") << "Help" << QStringList{"About...\tF1", "Keys..."};
    }
    void everyMenuHoldsItsCommandsWithTheirKeys()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        SimConsole c;
        QVERIFY(c.WaitReadBack());
        QMenu* m = MenuTitled(c.w->MenuBar(), menu);
        QVERIFY(m);
        QCOMPARE(Entries(*m), entries);
    }

    void entriesAndTheStatusBarFollowTheState()
    {
        SimConsole c;
        QVERIFY(c.WaitReadBack());
        QCOMPARE(c.w->StatusLinkText(), QStringLiteral("Connected: SIM"));
        QCOMPARE(c.w->StatusSlotText(), QStringLiteral("A/B: -"));
        QCOMPARE(c.w->StatusUndoText(), QStringLiteral("Nothing to undo"));

        // An edit: the step's name in the Edit menu and in the status bar, for as long as it lasts.
        c.w->Edits().History().Record("改音量", "volume changed", [&] {
            std::lock_guard lock(c.st.ImageLock);
            c.st.Image.MusicL.Eq[0].Gain = static_cast<std::uint8_t>(c.st.Image.MusicL.Eq[0].Gain + 1);
        });
        const QString step = c.w->Edits().History().UndoText();
        QVERIFY(!step.isEmpty());
        QTRY_COMPARE(c.w->StatusUndoText(), step);
        QMenu* edit = MenuTitled(c.w->MenuBar(), QStringLiteral("Edit"));
        QCOMPARE(Entries(*edit).first(), step + QStringLiteral("\tCtrl+Z"));

        // A/B: the slot shown stays in the status bar; the menu offers only the other one.
        c.w->Edits().CopyTo(AbSlots::B);
        QCOMPARE(c.w->StatusSlotText(), QStringLiteral("A/B: B"));
        QVERIFY(!Entries(*edit).contains(QStringLiteral("Switch to B\tF6")));

        // Off line: the Device menu connects, the status bar says so.
        QMenu* device = MenuTitled(c.w->MenuBar(), QStringLiteral("Device"));
        c.w->Connect();
        QCOMPARE(c.w->StatusLinkText(), QStringLiteral("Off line"));
        QCOMPARE(Entries(*device).first(), QStringLiteral("Connect"));

        // The language follows the View menu.
        QMenu* view = MenuTitled(c.w->MenuBar(), QStringLiteral("View"));
        emit view->aboutToShow();
        view->actions().at(0)->trigger();
        QVERIFY(MenuTitled(c.w->MenuBar(), QString::fromUtf8("文件(F)")));
        // Every title still fits in the bar, none went to its overflow menu.
        for (QAction* a : c.w->MenuBar().actions())
            QVERIFY2(c.w->MenuBar().rect().contains(c.w->MenuBar().actionGeometry(a)), qPrintable(a->text()));
        QCOMPARE(c.w->StatusLinkText(), QString::fromUtf8("脱机"));
    }
};

QTEST_MAIN(MenusTest)
#include "menus_test.moc"
