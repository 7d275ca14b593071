// The window builds the page it opens on before it first paints and the others after:
// whatever reached the window before a page existed (a read-back from the processor, a
// change of language or mode) is what that page shows when it is built, and building a
// page late changes nothing in the images.
#include <QSignalSpy>
#include <QtTest>

#include <vector>

#include "model/DeviceState.h"
#include "page_walk.h"
#include "shown_fields.h"

using namespace kelvo;

namespace {

std::vector<std::uint8_t> Snapshot(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    std::vector<std::uint8_t> bytes;
    for (Block b : {Block::Image, Block::System}) {
        const auto span = test::Bytes(st, b);
        bytes.insert(bytes.end(), span.begin(), span.end());
    }
    return bytes;
}

QStringList Unbuilt(CKelvoDlg& w)
{
    QStringList tabs;
    for (int tab = 0; tab < kTabCount; ++tab)
        if (!w.PageBuilt(tab))
            tabs << QString::number(tab);
    return tabs;
}

} // namespace

class LatePagesTest : public QObject {
    Q_OBJECT
private slots:
    void theOtherPagesAreBuiltAfterTheFirstPaintAndStayHidden()
    {
        test::Window window(0);
        // Nothing has run the event loop yet: only the system page exists.
        QCOMPARE(Unbuilt(*window.w), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
        CPage* system = &window.w->Page(kSystemPage);
        const std::vector<std::uint8_t> before = Snapshot(window.st);
        QSignalSpy built(window.w.get(), &CKelvoDlg::pagesBuilt);
        QVERIFY(built.wait(20000));
        QCOMPARE(Unbuilt(*window.w), QStringList());
        QCOMPARE(window.st.CurrentPage, kSystemPage);
        QCOMPARE(&window.w->Page(kSystemPage), system);
        QVERIFY(system->isVisible());
        for (int tab = 0; tab < kTabCount - 1; ++tab)
            QVERIFY2(!window.w->Page(tab).isVisible(), qPrintable(QStringLiteral("tab %1 shown").arg(tab)));
        QVERIFY(Snapshot(window.st) == before);
    }

    void aPageBuiltLateShowsTheRefreshAndLanguageThatCameBefore_data()
    {
        QTest::addColumn<int>("startChinese");
        QTest::newRow("English, then Chinese") << 0;
        QTest::newRow("Chinese, then English") << 1;
    }

    void aPageBuiltLateShowsTheRefreshAndLanguageThatCameBefore()
    {
        QFETCH(int, startChinese);
        test::Window window(startChinese);
        test::Scramble(window.st, 23);
        window.w->HandleMessage(msg::WM_IMAGE_READ{});
        window.w->ToggleLanguage();
        window.w->SelectMode(1);
        // Neither the refresh nor the language built a page nobody looks at.
        QCOMPARE(Unbuilt(*window.w).size(), 9);
        const bool chinese = startChinese == 0;
        const std::vector<std::uint8_t> shown = Snapshot(window.st);
        QStringList faults;
        int checked = 0;
        window.EachPage([&](const QString& where) {
            QCOMPARE(window.w->Tabs().ItemText(window.st.CurrentPage), TabName(window.w->Ui(), window.st.CurrentPage));
            for (CPage* page : test::BoundPages(*window.w))
                checked += test::CheckShownFields(*page, window.st, chinese, where, faults);
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(checked > 100);
        QVERIFY(Snapshot(window.st) == shown);
    }

    // From the page tabs Tab goes into the page shown, whenever that page was built.
    void tabFromThePageTabsEntersThePageShown()
    {
        test::Window window(0);
        window.w->SelectMode(1); // in the easy mode some pages have no control to go to
        QVERIFY(QTest::qWaitForWindowActive(window.w.get()));
        window.EachPage([&](const QString& where) {
            CPage& page = window.w->Page(window.st.CurrentPage);
            window.w->Tabs().setFocus(Qt::TabFocusReason);
            QTest::keyClick(&window.w->Tabs(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            QVERIFY2(now && page.isAncestorOf(now),
                     qPrintable(where + QStringLiteral(": Tab went to ") + (now ? now->metaObject()->className() : "nothing")));
        });
    }
};

QTEST_MAIN(LatePagesTest)
#include "late_pages_test.moc"
