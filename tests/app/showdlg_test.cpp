// The transfer window over a real owner window: its three forms, the owner disabled while
// it shows, closing only by its own operations.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include "app/ShowDlg.h"
#include "model/DeviceState.h"

using namespace kelvo;

class ShowDlgTest : public QObject {
    Q_OBJECT

    struct Fixture {
        DeviceState st;
        UiState ui;
        bool found = true;
        QWidget owner;
        CShowDlg dlg{&owner, ui, st, [this] { return found; }};
        Fixture()
        {
            owner.resize(800, 600);
            owner.show();
        }
    };

private slots:
    void progressHidesExactlyAtTheLastFrame()
    {
        Fixture f;
        f.dlg.ShowProgress(24);
        QVERIFY(f.dlg.isVisible());
        QVERIFY(!f.owner.isEnabled());
        QVERIFY(f.dlg.isEnabled()); // the owner's disabling must not reach it
        QCOMPARE(f.dlg.Bar()->maximum(), 24);
        QVERIFY(f.dlg.Bar()->isVisibleTo(&f.dlg));
        QVERIFY(!f.dlg.Notice()->isVisibleTo(&f.dlg));
        for (int i = 1; i < 24; ++i) {
            f.dlg.ReportProgress(i);
            QVERIFY2(f.dlg.isVisible(), qPrintable(QString::number(i)));
            QVERIFY(!f.owner.isEnabled());
        }
        QCOMPARE(f.dlg.Bar()->value(), 23);
        f.dlg.ReportProgress(24);
        QVERIFY(!f.dlg.isVisible());
        QVERIFY(f.owner.isEnabled());
        QCOMPARE(f.dlg.CurrentForm(), CShowDlg::Form::Hidden);
    }

    void emptyRunLeavesTheOwnerUsable()
    {
        Fixture f;
        f.dlg.ShowWaiting();
        f.dlg.ShowProgress(0);
        QVERIFY(!f.dlg.isVisible());
        QVERIFY(f.owner.isEnabled());
    }

    void lastPositionWhileHiddenStillEnablesTheOwner()
    {
        Fixture f;
        f.dlg.ShowProgress(3);
        f.dlg.CloseWaiting();
        f.owner.setEnabled(false);
        f.dlg.ReportProgress(3);
        QVERIFY(f.owner.isEnabled());
        QVERIFY(!f.dlg.isVisible());
    }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::addColumn<bool>("lookup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notice");
        QTest::newRow("lookup en, title with trailing space") << 0 << true << "Device lookup " << "Device lookup";
        QTest::newRow("lookup zh") << 1 << true << QString::fromUtf8("设备查找中") << QString::fromUtf8("设备查找中");
        QTest::newRow("waiting en") << 0 << false << "Data transmission" << "Data transmission";
        QTest::newRow("waiting zh") << 1 << false << QString::fromUtf8("数据传输") << QString::fromUtf8("数据正在传输中");
    }
    void textsFollowTheLanguage()
    {
        QFETCH(int, chinese);
        QFETCH(bool, lookup);
        Fixture f;
        f.ui.IsChinese = chinese;
        f.st.TransferBusy = 1;
        lookup ? f.dlg.ShowLookup() : f.dlg.ShowWaiting();
        QTEST(f.dlg.windowTitle(), "title");
        QTEST(f.dlg.Notice()->text(), "notice");
        QVERIFY(!f.dlg.Bar()->isVisibleTo(&f.dlg));
        QVERIFY(!f.owner.isEnabled());
    }

    void closeBoxAndEscapeDoNothing()
    {
        Fixture f;
        f.dlg.ShowProgress(5);
        QVERIFY(!f.dlg.close());
        QVERIFY(f.dlg.isVisible());
        QTest::keyClick(&f.dlg, Qt::Key_Escape);
        QVERIFY(f.dlg.isVisible());
        QVERIFY(!f.owner.isEnabled());
    }

    void waitingNoticeStaysHalfASecondAfterTheProcessorAnswered()
    {
        Fixture f;
        f.st.TransferBusy = 1;
        f.dlg.ShowWaiting();
        QTest::qWait(450); // a few polls while busy
        QVERIFY(f.dlg.isVisible());
        QElapsedTimer since;
        f.st.TransferBusy = 0;
        since.start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.dlg.isVisible(), 3000);
        QVERIFY2(since.elapsed() >= CShowDlg::kWaitLingerMs, qPrintable(QString::number(since.elapsed())));
        QVERIFY(f.owner.isEnabled());
    }

    void anotherRequestCancelsTheWaitingClose()
    {
        Fixture f;
        f.dlg.ShowWaiting(); // not busy: the close is pending
        QTest::qWait(300);
        f.st.TransferBusy = 1;
        f.dlg.ShowWaiting();
        QTest::qWait(700);
        QVERIFY(f.dlg.isVisible());
        f.st.TransferBusy = 0;
        QTRY_VERIFY_WITH_TIMEOUT(!f.dlg.isVisible(), 3000);
    }

    void lookupClosesASecondAfterTheSearchCameUpEmpty()
    {
        Fixture f;
        f.dlg.ShowLookup();
        QTest::qWait(100);
        QVERIFY(f.dlg.isVisible());
        QElapsedTimer since;
        f.found = false;
        since.start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.dlg.isVisible(), 5000);
        QVERIFY(since.elapsed() >= CShowDlg::kLookupLingerMs);
        QVERIFY(f.owner.isEnabled());
    }

    void lookupTurnsIntoTheProgressRun()
    {
        Fixture f;
        f.dlg.ShowLookup();
        f.dlg.ShowProgress(2);
        QCOMPARE(f.dlg.CurrentForm(), CShowDlg::Form::Progress);
        QVERIFY(f.dlg.Bar()->isVisibleTo(&f.dlg));
        f.dlg.ReportProgress(1);
        f.dlg.ReportProgress(2);
        QVERIFY(!f.dlg.isVisible());
        QVERIFY(f.owner.isEnabled());
    }
};

QTEST_MAIN(ShowDlgTest)
#include "showdlg_test.moc"
