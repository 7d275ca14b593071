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

using namespace kelvo;

namespace {

// A simulated processor on a named port, with the codes of the frames it received.
struct SimPort {
    std::shared_ptr<sim::SimProcessor> proc;
    std::shared_ptr<sim::SimChannel> channel;
    std::mutex mutex;
    std::vector<int> codes;

    explicit SimPort(sim::SimFaults faults)
        : proc(std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), faults)),
          channel(std::make_shared<sim::SimChannel>(proc))
    {
        proc->SetFrameObserver([this](const std::uint8_t* f, std::size_t n, bool good, sim::Micros) {
            if (good && n > 4) {
                std::lock_guard lock(mutex);
                codes.push_back(f[4]);
            }
        });
    }
    int Count(int code)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    std::size_t Frames()
    {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

struct Console {
    QTemporaryDir dir;
    DeviceState st;
    QStringList messages;
    QString chosen;
    std::vector<QString> order;
    std::map<QString, std::shared_ptr<SimPort>> ports;
    // The bridges the search finds; none unless a test adds some.
    std::shared_ptr<test::FakeHid> hid = std::make_shared<test::FakeHid>();
    std::unique_ptr<CKelvoDlg> w;

    Console() { ResetImage(st); }

    SimPort& AddPort(const QString& name, sim::SimFaults faults = {})
    {
        order.push_back(name);
        return *(ports[name] = std::make_shared<SimPort>(faults));
    }

    void Start(int chinese = 0, bool autoConnect = true, QSize screen = QSize(1920, 1080))
    {
        WindowOptions o;
        o.isChinese = chinese;
        o.autoConnect = autoConnect;
        o.screen = screen;
        o.workingDir = QDir(dir.path());
        o.messageBox = [this](const QString& m) { messages << m; };
        o.fileDialog = [this](const PresetCommands::FileRequest&) { return chosen; };
        o.link.comPorts = [this] { return order; };
        o.link.hid = hid;
        o.link.serialLine = DemoLineFactory([this](const QString& name) -> std::shared_ptr<sim::SimChannel> {
            const auto it = ports.find(name);
            return it == ports.end() ? nullptr : it->second->channel;
        });
        // Silent candidates are given up sooner; the pacing of answered frames is unchanged.
        o.link.serialTiming.replyWait = 150;
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }

    // Connected, read back and usable again.
    bool WaitReadBack(int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(20);
            if (w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() &&
                w->Status().Text().contains(QLatin1String("Sim Mode")))
                return true;
        }
        return false;
    }
};

QString Padded(const char* name) { return QString::fromLatin1(name).leftJustified(int(kModeNameSize), ' '); }

} // namespace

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
        c.Start(chinese);
        QTRY_COMPARE(c.messages.size(), 1);
        QTest::qWait(200);
        QCOMPARE(c.messages.size(), 1);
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
        bool enabledDuringRun = false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            const CShowDlg::Form form = c.w->Transfer().CurrentForm();
            const QChar letter = QChar(u"HPWL"[int(form)]);
            if (forms.isEmpty() || forms.back() != letter)
                forms += letter;
            if (form != CShowDlg::Form::Hidden)
                enabledDuringRun = enabledDuringRun || c.w->isEnabled();
            if (form == CShowDlg::Form::Hidden && forms.size() > 1)
                break;
            QTest::qWait(2);
        }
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
        QCOMPARE(c.w->Transfer().FrameCount(), 24);
        QCOMPARE(c.w->Status().Text(), "1:" + Padded("Sim Mode 01"));
        QCOMPARE(c.w->ConnectButton().text(), QStringLiteral("Disconnect"));
        // The header shows the processor's volumes and its muted music.
        const sim::SimMemory mem = sim.proc->Snapshot();
        QCOMPARE(c.w->Value(0).Code(), mem.System.MusicVolume & 0x7F);
        QCOMPARE(c.w->Slider(1).GetPosition(), int(mem.System.MicVolume));
        QCOMPARE(c.w->Value(2).Code(), int(mem.System.EffectVolume));
        QVERIFY(c.w->Mute(0).IsChecked());
        QVERIFY(!c.w->Mute(1).IsChecked());
        std::lock_guard lock(c.st.ImageLock);
        QVERIFY(std::memcmp(&c.st.Image, &mem.Image, sizeof(ParamImage)) == 0);
    }

    void bridgeIsUsedWhenThereIsNoComPort()
    {
        Console c;
        auto processor = std::make_shared<sim::SimProcessor>();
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
            std::memcpy(c.st.Image.ModeName, "Stage\0junk after nul", kModeNameSize);
        }
        c.w->UpdateLinkStatus(1);
        QCOMPARE(c.w->Status().Text(), prefix + "Stage");
    }

    void silentCandidateMovesOnToTheNext()
    {
        Console c;
        sim::SimFaults silent;
        silent.silent = true;
        SimPort& mute = c.AddPort("mute", silent);
        SimPort& good = c.AddPort("good");
        c.Start();
        QVERIFY(c.WaitReadBack());
        QCOMPARE(c.w->Link().ComPortName(), QStringLiteral("good"));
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
        QTRY_COMPARE_WITH_TIMEOUT(c.messages.size(), 1, 20000);
        QCOMPARE(c.messages[0].section(QLatin1Char('\n'), 0, 0), QStringLiteral("Unable to Open Device!"));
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
        ParamImage before;
        {
            std::lock_guard lock(c.st.ImageLock);
            before = c.st.Image;
        }
        sim::SimFaults gone;
        gone.vanishAfter = 0;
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
        const std::size_t frames = sim.Frames();
        QTest::qWait(200);
        QCOMPARE(sim.Frames(), frames); // the worker has stopped
        QTest::mouseClick(&c.w->ConnectButton(), Qt::LeftButton);
        QVERIFY(c.WaitReadBack());
        QCOMPARE(sim.Count(code::StorePermission), 2);
        QVERIFY(c.messages.isEmpty());
    }

    void musicSliderStopsAtTheMaximum()
    {
        Console c;
        c.st.System.MusicMaxVolume = 60;
        c.st.System.MusicVolume = 20 | 0x80;
        c.Start(0, false);
        c.w->RefreshCurrentPage();
        QVERIFY(c.w->Mute(0).IsChecked());
        CBitmapSlider& slider = c.w->Slider(0);
        slider.setFocus();
        QTest::keyClick(&slider, Qt::Key_End); // to 84, reported like a drag's end
        QTRY_COMPARE(int(c.st.System.MusicVolume), 60);
        QCOMPARE(slider.GetPosition(), 60);
        QCOMPARE(c.w->Value(0).Code(), 60);
        QVERIFY(!c.w->Mute(0).IsChecked());
    }

    void lowerMaximumClampsTheVolume_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("muted");
        QTest::newRow("music above, muted") << 0 << (70 | 0x80) << 50 << 50 << false;
        QTest::newRow("mic above") << 1 << 70 << 40 << 40 << false;
        QTest::newRow("effect above, muted") << 2 << (66 | 0x80) << 10 << 10 << false;
        QTest::newRow("mic at the maximum keeps its mute") << 1 << (40 | 0x80) << 40 << (40 | 0x80) << true;
    }
    void lowerMaximumClampsTheVolume()
    {
        QFETCH(int, k);
        QFETCH(int, volume);
        QFETCH(int, maximum);
        QFETCH(int, expected);
        Console c;
        std::uint8_t* bytes[3] = {&c.st.System.MusicVolume, &c.st.System.MicVolume, &c.st.System.EffectVolume};
        std::uint8_t* maxima[3] = {&c.st.System.MusicMaxVolume, &c.st.System.MicMaxVolume,
                                   &c.st.System.EffectMaxVolume};
        *bytes[k] = static_cast<std::uint8_t>(volume);
        c.Start(0, false);
        c.w->RefreshCurrentPage();
        *maxima[k] = static_cast<std::uint8_t>(maximum);
        k == 0 ? c.w->ClampMusicVolume() : k == 1 ? c.w->ClampMicVolume() : c.w->ClampEffectVolume();
        QCOMPARE(int(*bytes[k]), expected);
        QCOMPARE(c.w->Slider(k).GetPosition(), expected & 0x7F);
        QCOMPARE(c.w->Value(k).Code(), expected & 0x7F);
        QTEST(c.w->Mute(k).IsChecked(), "muted");
    }

    void muteWritesBitSevenOnly_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("level");
        QTest::newRow("music 4000") << 0 << 33;
        QTest::newRow("mic 4002") << 1 << 44;
        QTest::newRow("effect 4001") << 2 << 55;
        // A level above the slider's range, as a processor or a file may hold it.
        QTest::newRow("effect above its range") << 2 << 100;
    }
    void muteWritesBitSevenOnly()
    {
        QFETCH(int, k);
        QFETCH(int, level);
        Console c;
        c.st.System.MusicVolume = 33;
        c.st.System.MicVolume = 44;
        c.st.System.EffectVolume = 55;
        std::uint8_t* levels[3] = {&c.st.System.MusicVolume, &c.st.System.MicVolume, &c.st.System.EffectVolume};
        *levels[k] = static_cast<std::uint8_t>(level);
        c.Start(0, false);
        c.w->RefreshCurrentPage();
        std::uint8_t* bytes[3] = {&c.st.System.MusicVolume, &c.st.System.MicVolume, &c.st.System.EffectVolume};
        const int volume = *bytes[k];
        const int others[2] = {*bytes[(k + 1) % 3], *bytes[(k + 2) % 3]};
        QTest::mouseClick(&c.w->Mute(k), Qt::LeftButton);
        QCOMPARE(int(*bytes[k]), 0x80 | volume);
        QVERIFY(c.w->Mute(k).IsChecked());
        QCOMPARE(int(*bytes[(k + 1) % 3]), others[0]);
        QCOMPARE(int(*bytes[(k + 2) % 3]), others[1]);
        QTest::mouseClick(&c.w->Mute(k), Qt::LeftButton);
        QCOMPARE(int(*bytes[k]), volume);
        QVERIFY(!c.w->Mute(k).IsChecked());
    }

    void languageSwitchedTwiceRestoresEveryText()
    {
        Console c;
        c.Start(0, false);
        c.w->SelectMode(1);
        // Every page built, shown or not: the switch must reach the hidden ones too.
        for (int tab = 0; tab < kTabCount; ++tab)
            c.w->Page(tab);
        auto texts = [&] {
            QStringList t;
            for (int i = 0; i < c.w->Tabs().GetItemCount(); ++i)
                t << c.w->Tabs().ItemText(i);
            for (int k = 0; k < 3; ++k)
                t << c.w->Caption(k).Text();
            for (int i = 0; i < c.w->ModeList().count(); ++i)
                t << c.w->ModeList().itemText(i);
            t << QString::number(c.w->ModeList().currentIndex()) << c.w->Status().Text()
              << c.w->ConnectButton().text() << c.w->LanguageButton().text() << c.w->windowTitle();
            // And every text of every page, shown or not.
            for (QWidget* child : c.w->findChildren<QWidget*>()) {
                if (auto* label = dynamic_cast<CFontStatic*>(child))
                    t << label->Text();
                else if (auto* button = dynamic_cast<QAbstractButton*>(child))
                    t << button->text();
                else if (auto* value = dynamic_cast<QLabel*>(child))
                    t << value->text();
                else if (auto* edit = dynamic_cast<QLineEdit*>(child))
                    t << edit->text();
                else if (auto* list = dynamic_cast<QComboBox*>(child)) {
                    for (int i = 0; i < list->count(); ++i)
                        t << list->itemText(i);
                    t << QString::number(list->currentIndex());
                } else if (auto* tabs = dynamic_cast<CBaseTabCtrl*>(child)) {
                    for (int i = 0; i < tabs->GetItemCount(); ++i)
                        t << tabs->ItemText(i);
                }
            }
            return t;
        };
        const QStringList english = texts();
        QCOMPARE(english.mid(0, 3), (QStringList{"Music", "DEQ", "Mic"}));
        QCOMPARE(c.w->LanguageButton().text(), QString::fromUtf8("中文"));
        QTest::mouseClick(&c.w->LanguageButton(), Qt::LeftButton);
        const QStringList chinese = texts();
        QCOMPARE(chinese[0], QString::fromUtf8("音乐"));
        QVERIFY(english.contains(QStringLiteral("Music Limit")));
        QVERIFY(chinese.contains(QString::fromUtf8("音乐压限器")) && !chinese.contains(QStringLiteral("Music Limit")));
        QCOMPARE(c.w->Status().Text(), QString::fromUtf8("脱机"));
        QCOMPARE(c.w->ModeList().currentText(), QString::fromUtf8("全功能模式"));
        QCOMPARE(c.w->LanguageButton().text(), QStringLiteral("English"));
        QCOMPARE(c.w->windowTitle(), QStringLiteral("Kelvo SV-1.04"));
        QTest::mouseClick(&c.w->LanguageButton(), Qt::LeftButton);
        const QStringList again = texts();
        QCOMPARE(again.size(), english.size());
        for (int i = 0; i < english.size(); ++i)
            QVERIFY2(again[i] == english[i], qPrintable(QString::number(i) + ": " + again[i] + " / " + english[i]));
    }

    void languageSwitchSetsTheConnectButtonsCheckedState()
    {
        Console c;
        c.AddPort(kDemoPortName);
        c.Start();
        QVERIFY(c.WaitReadBack());
        const QString status = c.w->Status().Text();
        QVERIFY(!c.w->ConnectButton().IsChecked());
        c.w->ToggleLanguage();
        QVERIFY(c.w->ConnectButton().IsChecked()); // black text while connected
        QCOMPARE(c.w->Status().Text(), status);    // the mode text stays
        QCOMPARE(c.w->ConnectButton().text(), QString::fromUtf8("断开"));
        c.w->Disconnect();
        QVERIFY(c.w->ConnectButton().IsChecked()); // only a language switch changes it
        QCOMPARE(c.w->Status().Text(), QString::fromUtf8("脱机"));
        c.w->ToggleLanguage();
        QVERIFY(!c.w->ConnectButton().IsChecked());
    }

    void importAllWhileConnectedSendsTheBank()
    {
        Console c;
        SimPort& sim = c.AddPort(kDemoPortName);
        c.Start();
        QVERIFY(c.WaitReadBack());
        ModeBank bank{};
        {
            std::lock_guard lock(c.st.ImageLock);
            bank.StoredSystemBlock = c.st.System;
            for (int k = 0; k < kStoredModeCount; ++k) {
                bank.StoredModes[k] = c.st.Image;
                bank.StoredModes[k].Mic1.Level = static_cast<std::uint8_t>(100 + k);
            }
        }
        bank.StoredSystemBlock.CurrentMode = 3;
        bank.StoredSystemBlock.EffectVolume = 12;
        const std::vector<std::uint8_t> bytes = EncodeBankFile(bank);
        const QString path = c.dir.filePath("all.dat");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        c.chosen = path;
        QCOMPARE(c.w->ImportAll(), 1);
        // 21 stored modes and the system block, in one numbered run.
        QCOMPARE(c.w->Transfer().CurrentForm(), CShowDlg::Form::Progress);
        QCOMPARE(c.w->Transfer().FrameCount(), 22);
        QVERIFY(!c.w->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(c.w->isEnabled() && !c.w->Transfer().isVisible(), 60000);
        QCOMPARE(sim.Count(code::WriteImage), 21);
        QCOMPARE(sim.Count(code::WriteSystem), 1);
        const sim::SimMemory mem = sim.proc->Snapshot();
        for (int k = 0; k < kStoredModeCount; ++k)
            QCOMPARE(int(mem.Stored[k].Mic1.Level), 100 + k);
        QCOMPARE(int(mem.System.EffectVolume), 12);
        QCOMPARE(c.w->Status().Text().left(2), QStringLiteral("3:"));
        QVERIFY(c.messages.isEmpty());
    }

    void storedModesReadOffersTheBankForSaving()
    {
        Console c;
        c.Start(0, false);
        c.st.System.MicVolume = 21;
        c.chosen = c.dir.filePath("bank");
        c.w->HandleMessage(msg::WM_STORED_MODES_READ{});
        QFile f(c.dir.filePath("bank.dat"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), qsizetype(kDatSize));
        ModeBank bank{};
        QVERIFY(DecodeBankFile({reinterpret_cast<const std::uint8_t*>(bytes.constData()), kDatSize}, bank));
        QCOMPARE(int(bank.StoredSystemBlock.MicVolume), 21);
        QCOMPARE(int(bank.StoredModesValid), 1);
    }

    void enterAndEscapeNeverCloseTheWindow()
    {
        Console c;
        c.Start(0, false);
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
        c.w.reset();
        QVERIFY(c.st.Sink == nullptr);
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
        c.w->ShowPage(5); // the same page object, another channel
        QVERIFY(c.w->OutputPage().isVisible());
        QCOMPARE(c.w->OutputPage().ChannelTab(), 5);
        QCOMPARE(int(c.st.CurrentPage), 5);
        // The same tab again refreshes nothing.
        c.st.System.MicVolume = 17;
        c.w->ShowPage(5);
        QCOMPARE(c.w->Value(1).Code(), 0);
        c.w->ShowPage(0);
        QCOMPARE(c.w->Value(1).Code(), 17);
        QVERIFY(!c.w->OutputPage().isVisible());
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
