// The main window's header and whole-window texts end to end: the volume sliders against
// their maximum, the mutes, the language switch, and the stored bank read and sent.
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

// Drives the header's sliders, mutes and language button, and the import and saving of a whole
// bank, on a real window. A test fills the Console's DeviceState, lets Start build the window on
// that same state, acts on a control or calls the window, then compares the state's bytes with
// what the controls show. Off-line tests pass autoConnect as false; connected ones add a port
// before Start and wait for WaitReadBack, because the read-back fills the state from the
// processor. In a volume byte the low seven bits are the level and bit 7 is the mute.
class WindowHeaderTest : public QObject {
    Q_OBJECT
private slots:
    void musicSliderStopsAtTheMaximum()
    {
        Console c;
        c.st.System.MusicMaxVolume = 60;
        // 20 | 0x80 is 148: level 20 with the mute bit set, which the refresh below must show as a
        // checked mute button.
        c.st.System.MusicVolume = 20 | 0x80;
        c.Start(0, false);
        c.w->RefreshCurrentPage();
        QVERIFY(c.w->Mute(0).IsChecked());
        CBitmapSlider& slider = c.w->Slider(0);
        slider.setFocus();
        QTest::keyClick(&slider, Qt::Key_End); // to 84, reported like a drag's end
        // The slider goes past the maximum of 60, so the handler has to bring the byte back to 60
        // and pull the thumb and the number with it. The byte must be exactly 60, without 0x80:
        // moving the slider lifts the mute as well.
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
        // The byte is 198, its level 70. Above the maximum of 50 the whole byte is replaced by 50,
        // so the mute bit goes too.
        QTest::newRow("music above, muted") << 0 << (70 | 0x80) << 50 << 50 << false;
        QTest::newRow("mic above") << 1 << 70 << 40 << 40 << false;
        QTest::newRow("effect above, muted") << 2 << (66 | 0x80) << 10 << 10 << false;
        // Level 40 equals the maximum and is not above it, so the byte 168 must stay as it is. A
        // comparison of the whole byte would see 168 > 40 and lose the mute.
        QTest::newRow("mic at the maximum keeps its mute") << 1 << (40 | 0x80) << 40 << (40 | 0x80) << true;
    }
    void lowerMaximumClampsTheVolume()
    {
        QFETCH(int, k);
        QFETCH(int, volume);
        QFETCH(int, maximum);
        QFETCH(int, expected);
        Console c;
        // The index k means music, mic or effect here, in the same order as in the window's
        // Slider, Value and Mute.
        std::uint8_t* bytes[3] = {&c.st.System.MusicVolume, &c.st.System.MicVolume, &c.st.System.EffectVolume};
        std::uint8_t* maxima[3] = {&c.st.System.MusicMaxVolume, &c.st.System.MicMaxVolume,
                                   &c.st.System.EffectMaxVolume};
        *bytes[k] = static_cast<std::uint8_t>(volume);
        c.Start(0, false);
        // The refresh comes before the maximum is lowered, so the clamp call below has to correct
        // the byte and the controls by itself.
        c.w->RefreshCurrentPage();
        *maxima[k] = static_cast<std::uint8_t>(maximum);
        k == 0 ? c.w->ClampMusicVolume() : k == 1 ? c.w->ClampMicVolume() : c.w->ClampEffectVolume();
        QCOMPARE(int(*bytes[k]), expected);
        // The controls show the level without the mute bit: for the byte 168 that is 168 & 0x7F =
        // 40.
        QCOMPARE(c.w->Slider(k).GetPosition(), expected & 0x7F);
        QCOMPARE(c.w->Value(k).Code(), expected & 0x7F);
        // QTEST fetches the "muted" column itself, so that column has no QFETCH above.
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
        // Three different levels make a write to the wrong channel visible. The row's own level
        // then replaces its channel's, which changes something just for the row with 100.
        std::uint8_t* levels[3] = {&c.st.System.MusicVolume, &c.st.System.MicVolume, &c.st.System.EffectVolume};
        *levels[k] = static_cast<std::uint8_t>(level);
        c.Start(0, false);
        c.w->RefreshCurrentPage();
        std::uint8_t* bytes[3] = {&c.st.System.MusicVolume, &c.st.System.MicVolume, &c.st.System.EffectVolume};
        const int volume = *bytes[k];
        // The two channels that must not change: for k = 2 these are 0 and 1.
        const int others[2] = {*bytes[(k + 1) % 3], *bytes[(k + 2) % 3]};
        QTest::mouseClick(&c.w->Mute(k), Qt::LeftButton);
        // Level 33 becomes 0x80 | 33 = 161, and 100 becomes 228. The 100 lies outside the slider's
        // range, so a mute that rebuilt the byte from the slider's position would lose it.
        QCOMPARE(int(*bytes[k]), 0x80 | volume);
        QVERIFY(c.w->Mute(k).IsChecked());
        QCOMPARE(int(*bytes[(k + 1) % 3]), others[0]);
        QCOMPARE(int(*bytes[(k + 2) % 3]), others[1]);
        QTest::mouseClick(&c.w->Mute(k), Qt::LeftButton);
        // The second click has to give back the same level, 100 included.
        QCOMPARE(int(*bytes[k]), volume);
        QVERIFY(!c.w->Mute(k).IsChecked());
    }

    void languageSwitchedTwiceRestoresEveryText()
    {
        Console c;
        c.Start(0, false);
        // The chosen mode must survive the switch: the list's index is among the compared texts,
        // and the mode's Chinese name is checked below.
        c.w->SelectMode(1);
        // Every page built, shown or not: the switch must reach the hidden ones too.
        for (int tab = 0; tab < kTabCount; ++tab)
            c.w->Page(tab);
        // Collects the texts in a fixed order, so that an index means the same text in two
        // snapshots. The tabs come first, which is why entries 0 to 2 can be checked by position.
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
                // The first cast that fits decides, so a widget is read in one way even if it
                // would match a later branch.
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
                    // The selection counts too: refilling a list in another language could lose it
                    // while the item texts still match.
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
        // The English text must also be gone, so a page that the switch missed fails here even if
        // the header was translated.
        QVERIFY(chinese.contains(QString::fromUtf8("音乐压限器")) && !chinese.contains(QStringLiteral("Music Limit")));
        QCOMPARE(c.w->Status().Text(), QString::fromUtf8("脱机"));
        QCOMPARE(c.w->ModeList().currentText(), QString::fromUtf8("全功能模式"));
        QCOMPARE(c.w->LanguageButton().text(), QStringLiteral("English"));
        QCOMPARE(c.w->windowTitle(), QStringLiteral("Kelvo SV-1.04"));
        QTest::mouseClick(&c.w->LanguageButton(), Qt::LeftButton);
        const QStringList again = texts();
        // Equal sizes are checked first because the loop indexes both lists by the English one's
        // length.
        QCOMPARE(again.size(), english.size());
        for (int i = 0; i < english.size(); ++i)
            QVERIFY2(again[i] == english[i], qPrintable(QString::number(i) + ": " + again[i] + " / " + english[i]));
    }

    // The checked state follows the link at the moment of a language switch and at no other step
    // here. Connecting leaves it unchecked, and disconnecting leaves it checked until the next
    // switch finds the link closed.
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
            // The link is open, so the state is copied under its lock, which is released before
            // the import works on the state again.
            std::lock_guard lock(c.st.ImageLock);
            bank.StoredSystemBlock = c.st.System;
            // Each mode gets its own mic level, from 100 for the first to 120 for the
            // twenty-first, so a mode stored in the wrong place is found at the end.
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
            // The end of this block closes the file and so writes out what is still buffered,
            // before the import reads it by its path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        c.chosen = path;
        // The call returns while the frames are still being sent, so the checks right after it see
        // the run in progress and the window disabled.
        QCOMPARE(c.w->ImportAll(), 1);
        // 21 stored modes and the system block, in one numbered run.
        QCOMPARE(c.w->Transfer().CurrentForm(), CShowDlg::Form::Progress);
        QCOMPARE(c.w->Transfer().FrameCount(), 22);
        QVERIFY(!c.w->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(c.w->isEnabled() && !c.w->Transfer().isVisible(), 60000);
        QCOMPARE(sim.Count(code::WriteImage), 21);
        QCOMPARE(sim.Count(code::WriteSystem), 1);
        // The processor's own memory is compared, which shows that the modes landed in the right
        // places and not just that enough frames came.
        const sim::SimMemory mem = sim.proc->Snapshot();
        for (int k = 0; k < kStoredModeCount; ++k)
            QCOMPARE(int(mem.Stored[k].Mic1.Level), 100 + k);
        QCOMPARE(int(mem.System.EffectVolume), 12);
        // The status takes its number from the imported system block, whose CurrentMode was set to
        // 3.
        QCOMPARE(c.w->Status().Text().left(2), QStringLiteral("3:"));
        QVERIFY(c.messages.isEmpty());
    }

    void storedModesReadOffersTheBankForSaving()
    {
        Console c;
        c.Start(0, false);
        c.st.System.MicVolume = 21;
        // The name is chosen without a suffix and the file is looked for as bank.dat, so saving
        // has to add it.
        c.chosen = c.dir.filePath("bank");
        // Handing the message straight to the window runs the saving without a processor.
        c.w->HandleMessage(msg::WM_STORED_MODES_READ{});
        QFile f(c.dir.filePath("bank.dat"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // This must hold before the decoding below, which is told to read kDatSize bytes whatever
        // the array's real length.
        QCOMPARE(bytes.size(), qsizetype(kDatSize));
        ModeBank bank{};
        QVERIFY(DecodeBankFile({reinterpret_cast<const std::uint8_t*>(bytes.constData()), kDatSize}, bank));
        // The 21 was set after the window started, so the saved system block must come from the
        // live state at the time of saving.
        QCOMPARE(int(bank.StoredSystemBlock.MicVolume), 21);
        QCOMPARE(int(bank.StoredModesValid), 1);
    }
};

// Makes a main that runs the private slots as tests, with a slot's _data twin giving its rows. The
// moc file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(WindowHeaderTest)
#include "window_header_test.moc"
