// Off line the meters are dark: the last readings are not shown as if they were live,
// whether the user disconnects or the processor goes away; the next reading lights them.
#include "app/sim_console.h"
#include "ui/controls/CSLamp.h"
#include "ui/pages/SysDlg.h"

using namespace kelvo;

namespace {

int LitLamps(CKelvoDlg& w)
{
    auto& sys = dynamic_cast<CSysDlg&>(w.Page(9));
    int n = 0;
    for (int i = 0; i < sys::kMeters; ++i)
        for (int lamp = 0; lamp < CSLamp::kLamps; ++lamp)
            n += sys.Meter(i).IsLit(lamp);
    return n;
}

} // namespace

class MetersOfflineTest : public QObject {
    Q_OBJECT
private slots:
    void disconnectDarkensTheMetersUntilTheNextReading()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack());
        c.Open(9);
        QTRY_VERIFY_WITH_TIMEOUT(LitLamps(*c.w) > 0, 5000);

        c.w->Disconnect();
        QVERIFY(!c.w->Link().LinkOpen());
        QCOMPARE(LitLamps(*c.w), 0);
        // A reading posted before the link closed lands afterwards: still dark.
        QTest::qWait(300);
        QCOMPARE(LitLamps(*c.w), 0);
        // Switching the language re-texts the window; the meters stay as they are.
        c.w->ToggleLanguage();
        QCOMPARE(LitLamps(*c.w), 0);

        c.w->Connect();
        QVERIFY(c.WaitReadBack());
        QTRY_VERIFY_WITH_TIMEOUT(LitLamps(*c.w) > 0, 5000);
    }

    void aVanishedProcessorLeavesTheMetersDark()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack());
        c.Open(9);
        QTRY_VERIFY_WITH_TIMEOUT(LitLamps(*c.w) > 0, 5000);
        sim::SimFaults gone;
        gone.vanishAfter = 0;
        c.proc->SetFaults(gone);
        // The COM link gives up after its resends (a few seconds).
        QTRY_VERIFY_WITH_TIMEOUT(!c.w->Link().LinkOpen(), 20000);
        QCOMPARE(LitLamps(*c.w), 0);
    }
};

QTEST_MAIN(MetersOfflineTest)
#include "meters_offline_test.moc"
