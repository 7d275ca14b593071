// The main window end to end: the real window, the real COM worker and the in-process
// simulated processor behind the demo line.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/DemoLine.h"
#include "link/fake_hid.h"
#include "app/KelvoDlg.h"
#include "app/LinkBanner.h"
#include "app/ShowDlg.h"
#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "sim/SimChannel.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/DialogUnits.h"

#include "window_console.h"

using namespace kelvo;
using namespace kelvo::wintest;

// Takes the window through a connection's life: the search for a port or bridge, the read-back, a
// lost link, connecting again and closing. The tests watch both ends, the frames a simulated
// processor received on one side and the window's texts and DeviceState on the other. Ports and
// bridges have to be in the Console before Start, which sets off the search when autoConnect is
// on. The worker runs beside the test, so results are waited for with the event loop running, and
// the image is touched under ImageLock while a link may be open.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void noDeviceShowsOneMessageOnTheSystemTab_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::newRow("en") << 0 << "Unable to Open Device!" << "Off Line";
        QTest::newRow("zh") << 1 << QString::fromUtf8("不能打开设备!") << QString::fromUtf8("脱机");
    }
    void noDeviceShowsOneMessageOnTheSystemTab()
    {
        QFETCH(int, chinese);
        Console c;
        // No port was added and the fake HID holds no device, so the search has no candidate at
        // all.
        c.Start(chinese);
        QTRY_COMPARE(c.messages.size(), 1);
        // Keeps the event loop running a little longer, so that a second message would be caught
        // by the next check.
        QTest::qWait(200);
        QCOMPARE(c.messages.size(), 1);
        // Just the first line is compared, because a message can carry details on the lines after
        // it.
        QTEST(c.messages[0].section(QLatin1Char('\n'), 0, 0), "message");
        QTEST(c.w->Status().Text(), "status");
        QCOMPARE(int(c.st.CurrentPage), kSystemPage);
        QCOMPARE(c.w->Tabs().GetCurSel(), kSystemPage);
        QVERIFY(c.w->SystemPage().isVisible());
        QVERIFY(!c.w->OutputPage().isVisible());
        QVERIFY(!c.w->Link().LinkOpen());
        QVERIFY(c.w->isEnabled());
    }

    void readBackFillsTheWindowFromTheProcessor()
    {
        Console c;
        SimPort& sim = c.AddPort(kDemoPortName);
        c.Start();
        // The lookup notice, then one run of the read-back with the window disabled throughout.
        QString forms;
        // Once set it stays set, so one moment of an enabled window during the run is enough to
        // fail the test.
        bool enabledDuringRun = false;
        QElapsedTimer t;
        t.start();
        // The time limit turns a run that never ends into a failed comparison below instead of a
        // hang.
        while (t.elapsed() < 20000) {
            const CShowDlg::Form form = c.w->Transfer().CurrentForm();
            // The form's number picks its letter, so this string depends on the order in which
            // Form declares its values.
            const QChar letter = QChar(u"HPWL"[int(form)]);
            // A letter is added just when the form changes, so many polls of the same form still
            // leave one letter, and a full run reads LPH.
            if (forms.isEmpty() || forms.back() != letter)
                forms += letter;
            if (form != CShowDlg::Form::Hidden)
                enabledDuringRun = enabledDuringRun || c.w->isEnabled();
            // Hidden is also the state before the run. A lone H has size 1 and goes on polling;
            // HLPH or LPH ends the loop.
            if (form == CShowDlg::Form::Hidden && forms.size() > 1)
                break;
            // Runs the event loop between two looks. A long wait here could miss a form that shows
            // briefly.
            QTest::qWait(2);
        }
        // Whether the first look comes before the notice appears is a matter of timing, so a
        // leading H is dropped.
        if (forms.startsWith(QLatin1Char('H')))
            forms.remove(0, 1);
        QCOMPARE(forms, QStringLiteral("LPH"));
        QVERIFY(!enabledDuringRun);
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.messages.isEmpty());
        // The permission query, then 22 names, the system block and the image, numbered 1..24.
        QCOMPARE(sim.Count(code::StorePermission), 1);
        QCOMPARE(sim.Count(code::Names), 22);
        QCOMPARE(sim.Count(code::SystemBlock), 1);
        QCOMPARE(sim.Count(code::Image), 1);
        // 22 names, the system block and the image make 24; the permission query is not counted in
        // the run.
        QCOMPARE(c.w->Transfer().FrameCount(), 24);
        QCOMPARE(c.w->Status().Text(), "1:" + Padded("Sim Mode 01"));
        QCOMPARE(c.w->ConnectButton().text(), QStringLiteral("Disconnect"));
        // The header shows the processor's volumes and its muted music.
        const sim::SimMemory mem = sim.proc->Snapshot();
        // The simulated music is muted, so its byte has bit 7 set and must be masked. Mic and
        // effect are compared unmasked, which also requires that they are not muted.
        QCOMPARE(c.w->Value(0).Code(), mem.System.MusicVolume & 0x7F);
        QCOMPARE(c.w->Slider(1).GetPosition(), int(mem.System.MicVolume));
        QCOMPARE(c.w->Value(2).Code(), int(mem.System.EffectVolume));
        QVERIFY(c.w->Mute(0).IsChecked());
        QVERIFY(!c.w->Mute(1).IsChecked());
        // The link is still open here, so the image is held still while its bytes are compared.
        std::lock_guard lock(c.st.ImageLock);
        QVERIFY(std::memcmp(&c.st.Image, &mem.Image, sizeof(ParamImage)) == 0);
    }

    void bridgeIsUsedWhenThereIsNoComPort()
    {
        Console c;
        auto processor = std::make_shared<sim::SimProcessor>();
        // Start hands this pointer to the link's options, so the bridges must be replaced before
        // it. The first device differs from the second in its product number and has no processor
        // behind it, so choosing it could not give a read-back.
        c.hid = std::make_shared<test::FakeHid>(std::vector<test::FakeHidDevice>{
            {{"/dev/hidraw3", 0x1A86, 0x1234, 0x0100}, false, nullptr}, // another product: passed over
            {{"/dev/hidraw4", 0x1A86, 0xE010, 0x0100}, false, processor}});
        c.Start();
        QVERIFY(c.WaitReadBack());
        QCOMPARE(c.w->Link().LinkKind(), int(LinkUsb));
        QCOMPARE(c.w->Link().UsbDevicePath().toLower(), QStringLiteral("/dev/hidraw4"));
        QVERIFY(c.messages.isEmpty());
        const sim::SimMemory mem = processor->Snapshot();
        QVERIFY(std::memcmp(&c.st.Image, &mem.Image, sizeof(ParamImage)) == 0);
    }

    void statusNamesUserAndFactoryModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("16") << 16 << "16:";
        // Modes up to 16 show their own number, later ones an F and the number less 16: 17 gives
        // F1 and 21 gives F5.
        QTest::newRow("17 is F1") << 17 << "F1:";
        QTest::newRow("21 is F5") << 21 << "F5:";
    }
    void statusNamesUserAndFactoryModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, prefix);
        Console c;
        c.AddPort(kDemoPortName);
        c.Start();
        QVERIFY(c.WaitReadBack());
        {
            std::lock_guard lock(c.st.ImageLock);
            c.st.System.CurrentMode = static_cast<std::uint8_t>(mode);
            // The field keeps bytes after the nul, and the status must stop at it: mode 16 reads
            // "16:Stage".
            std::memcpy(c.st.Image.ModeName, "Stage\0junk after nul", kModeNameSize);
        }
        // The state was changed without the window's knowledge, so the status has to be rebuilt by
        // this call, made after the lock is released.
        c.w->UpdateLinkStatus(1);
        QCOMPARE(c.w->Status().Text(), prefix + "Stage");
    }

    void silentCandidateMovesOnToTheNext()
    {
        Console c;
        sim::SimFaults silent;
        silent.silent = true;
        // Candidates are offered in the order they are added, so the silent port comes before the
        // good one.
        SimPort& mute = c.AddPort("mute", silent);
        SimPort& good = c.AddPort("good");
        c.Start();
        QVERIFY(c.WaitReadBack());
        QCOMPARE(c.w->Link().ComPortName(), QStringLiteral("good"));
        // The silent port must have received a frame: it was tried and given up for not answering,
        // not skipped.
        QVERIFY(mute.proc->Stats().framesReceived >= 1);
        QCOMPARE(good.Count(code::Image), 1);
        QVERIFY(c.messages.isEmpty());
    }

    void noCandidateAnsweringEndsOffline()
    {
        Console c;
        sim::SimFaults silent;
        silent.silent = true;
        c.AddPort("a", silent);
        c.AddPort("b", silent);
        c.Start();
        // The message can come only after both ports have been waited for in vain, hence the
        // longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(c.messages.size(), 1, 20000);
        QCOMPARE(c.messages[0].section(QLatin1Char('\n'), 0, 0), QStringLiteral("Unable to Open Device!"));
        // One message covers the whole search, with the phrase once for each of the two ports.
        QCOMPARE(c.messages[0].count(QStringLiteral("opened, but no valid reply")), 2);
        QVERIFY(!c.w->Link().LinkOpen());
        QCOMPARE(c.w->Status().Text(), QStringLiteral("Off Line"));
        QTRY_VERIFY(!c.w->Transfer().isVisible());
        QVERIFY(c.w->isEnabled());
        QTest::qWait(300);
        QCOMPARE(c.messages.size(), 1);
    }

    void linkFailingLaterGoesOfflineWithTheImageKept()
    {
        Console c;
        SimPort& sim = c.AddPort(kDemoPortName);
        c.Start();
        QVERIFY(c.WaitReadBack());
        // A copy from before the loss; the comparison at the end shows that going off line changes
        // no byte of the image.
        ParamImage before;
        {
            std::lock_guard lock(c.st.ImageLock);
            before = c.st.Image;
        }
        sim::SimFaults gone;
        gone.vanishAfter = 0;
        // The fault is set on a running connection and the test sends nothing afterwards, so the
        // window has to notice the loss by itself.
        sim.proc->SetFaults(gone);
        // The strip says so; no box waits for a click.
        QTRY_VERIFY_WITH_TIMEOUT(c.w->Banner().Active(), 20000);
        QVERIFY(c.messages.isEmpty());
        QCOMPARE(c.w->Banner().accessibleDescription().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("The serial port kelvo-sim closed."));
        QVERIFY(!c.w->Link().LinkOpen());
        // Off line, watching for the port: the button stops the watching.
        QVERIFY(c.w->Link().Watching());
        QCOMPARE(c.w->Status().Text(), QStringLiteral("Off Line (reconnecting)"));
        QCOMPARE(c.w->ConnectButton().text(), QStringLiteral("Disconnect"));
        // The button's action depends on the state: while the window watches for the port, Connect
        // ends the watching and leaves it off line, and the button reads "Connect" again.
        c.w->Connect();
        QVERIFY(!c.w->Link().Watching());
        QVERIFY(!c.w->Banner().Active()); // the user gave up waiting
        QCOMPARE(c.w->Status().Text(), QStringLiteral("Off Line"));
        QCOMPARE(c.w->ConnectButton().text(), QStringLiteral("Connect"));
        QVERIFY(c.w->isEnabled());
        std::lock_guard lock(c.st.ImageLock);
        QVERIFY(std::memcmp(&c.st.Image, &before, sizeof before) == 0);
    }

    void connectButtonDisconnectsAndConnectsAgain()
    {
        Console c;
        SimPort& sim = c.AddPort(kDemoPortName);
        c.Start();
        QVERIFY(c.WaitReadBack());
        QTest::mouseClick(&c.w->ConnectButton(), Qt::LeftButton);
        QVERIFY(!c.w->Link().LinkOpen());
        QCOMPARE(c.w->Status().Text(), QStringLiteral("Off Line"));
        // Counted after the link was closed, so a frame that arrives during the wait would come
        // from a worker still running.
        const std::size_t frames = sim.Frames();
        QTest::qWait(200);
        QCOMPARE(sim.Frames(), frames); // the worker has stopped
        QTest::mouseClick(&c.w->ConnectButton(), Qt::LeftButton);
        QVERIFY(c.WaitReadBack());
        // One permission query for each connection: the second click went through the whole
        // opening again.
        QCOMPARE(sim.Count(code::StorePermission), 2);
        QVERIFY(c.messages.isEmpty());
    }

    void enterAndEscapeNeverCloseTheWindow()
    {
        Console c;
        c.Start(0, false);
        // A key that a child ignores goes on to its parent in Qt, so the window has to withstand
        // these keys from a slider and a page as well as its own. The casts give the list one
        // element type.
        for (QWidget* target : {static_cast<QWidget*>(c.w.get()), static_cast<QWidget*>(&c.w->Slider(0)),
                                static_cast<QWidget*>(&c.w->SystemPage())}) {
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(target, key);
                QVERIFY(c.w->isVisible());
            }
        }
    }

    void cleanExitWhileConnected()
    {
        Console c;
        SimPort& sim = c.AddPort(kDemoPortName);
        c.Start();
        QVERIFY(c.WaitReadBack());
        QElapsedTimer t;
        t.start();
        // The state outlives the window here, so destroying the window with the link open must
        // stop the worker and clear the Sink, or later notices would go to a dead object.
        c.w.reset();
        QVERIFY(c.st.Sink == nullptr);
        // Taken once the window is gone; the count has to stay the same through the wait.
        const std::size_t frames = sim.Frames();
        QTest::qWait(300); // late queued calls arrive at no window
        QCOMPARE(sim.Frames(), frames);
    }

    void showPageOnlyActsOnAnotherTab()
    {
        Console c;
        c.Start(0, false);
        c.w->ShowPage(4);
        QVERIFY(c.w->OutputPage().isVisible());
        QCOMPARE(c.w->OutputPage().ChannelTab(), 4);
        // Tabs 4 and 5 share one page object, so going from one to the other must change its
        // channel while the page stays visible.
        c.w->ShowPage(5); // the same page object, another channel
        QVERIFY(c.w->OutputPage().isVisible());
        QCOMPARE(c.w->OutputPage().ChannelTab(), 5);
        QCOMPARE(int(c.st.CurrentPage), 5);
        // The same tab again refreshes nothing.
        c.st.System.MicVolume = 17;
        // The volume was changed behind the window's back. Asking for the tab already shown leaves
        // the old 0 in the header, and moving to tab 0 refreshes it to 17.
        c.w->ShowPage(5);
        QCOMPARE(c.w->Value(1).Code(), 0);
        c.w->ShowPage(0);
        QCOMPARE(c.w->Value(1).Code(), 17);
        QVERIFY(!c.w->OutputPage().isVisible());
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
