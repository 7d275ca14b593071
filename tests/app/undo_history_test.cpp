// The undo history on its own and in a window without a processor: what a step holds,
// how it is named, which edits merge, what never enters it, and what clears it.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

#include "app/EditCommands.h"
#include "app/KelvoDlg.h"
#include "app/StepNames.h"
#include "app/UndoHistory.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "model/FieldRegistry.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CNumEdit.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"
#include "ui/pages/Page.h"

using namespace kelvo;

namespace {

ChangedField Field(const char* name)
{
    FieldRef ref;
    if (!LookupField(name, ref))
        qFatal("no field %s", name);
    return {ref.block == Block::Image ? Area::Image : Area::System, ref.def->offset, ref.def->size};
}

// A press somewhere in the application: what starts a new gesture.
void Press(QWidget& w)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), w.mapToGlobal(QPointF(1, 1)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A window with no processor to find.
WindowOptions Offline(const QTemporaryDir& dir)
{
    WindowOptions o;
    o.isChinese = 0;
    o.autoConnect = false;
    o.screen = QSize(1920, 1080);
    o.workingDir = QDir(dir.path());
    o.messageBox = [](const QString&) {};
    o.link.comPorts = [] { return std::vector<QString>{}; };
    o.link.bridges = [] { return std::vector<QString>{}; };
    return o;
}

struct Fixture {
    DeviceState st;
    UiState ui{0, 1};
    int reloads = 0;
    std::unique_ptr<UndoHistory> h;
    Fixture()
    {
        ResetImage(st);
        h = std::make_unique<UndoHistory>(st, ui, [this] { ++reloads; });
    }
    void Edit(const void* source, const std::function<void(DeviceState&)>& change)
    {
        const EditScope scope(st, source);
        change(st);
    }
};

} // namespace

class UndoHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void stepNames_data();
    void stepNames();
    void mergedRunsKeepTheOldestAndNewestBytes();
    void movesOfOneGestureMergeByControl();
    void undoWritesBackAndRedoWritesAgain();
    void wholeStepsSayWhichModeTheProcessorMustBeIn();
    void passwordsAndUnchangedEditsNeverEnter();
    void clearSaysSoOnlyWhenStepsAreLost();
    void windowOfflineImportIsOneStepAndBankImportClears();
    void pageButtonsAreStepsNamedAfterThem();
};

void UndoHistoryTest::stepNames_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("givenZh");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");
    QTest::newRow("one band field") << QStringList{"MusicL.Eq[2].Gain"} << QString() << QString()
                                    << "Music L band 3 gain" << QString::fromUtf8("音乐左 第3段 增益");
    QTest::newRow("curve drag: one band") << QStringList{"Mic2.Eq[10].Freq", "Mic2.Eq[10].Gain"} << QString()
                                          << QString() << "Mic 2 band 11" << QString::fromUtf8("话筒2 第11段");
    QTest::newRow("output of a group") << QStringList{"Outputs[1][3].Mute"} << QString() << QString()
                                       << "Disco SUB mute" << QString::fromUtf8("热舞超低音 静音");
    QTest::newRow("system field") << QStringList{"System.MusicVolume"} << QString() << QString() << "Music volume"
                                  << QString::fromUtf8("音乐音量");
    QTest::newRow("caption with its record")
        << QStringList{"MusicL.Eq[0].Freq", "MusicL.Eq[9].Type"} << "EQ Reset" << QString::fromUtf8("EQ 重置")
        << "Music L EQ Reset" << QString::fromUtf8("音乐左 EQ 重置");
    QTest::newRow("caption of a flag") << QStringList{"MusicSync"} << "SYNC" << QString::fromUtf8("同步")
                                       << "Music SYNC" << QString::fromUtf8("音乐同步");
    QTest::newRow("unlinking copies the pair")
        << QStringList{"OutputSync[2]", "Outputs[0][5].Eq[1].Gain"} << "SYNC" << QString::fromUtf8("同步")
        << "Rear SYNC" << QString::fromUtf8("后置同步");
    QTest::newRow("scene") << QStringList{"OutputMode"} << "Sing" << QString::fromUtf8("唱歌") << "Scene Sing"
                           << QString::fromUtf8("场景 唱歌");
    QTest::newRow("caption alone") << QStringList{"Mic1.Level", "EchoA.Repeat"} << "Apply" << QString::fromUtf8("应用")
                                   << "Apply" << QString::fromUtf8("应用");
    QTest::newRow("unrelated fields") << QStringList{"Mic1.Level", "EchoA.Repeat", "System.IrRemote"} << QString()
                                      << QString() << "3 settings" << QString::fromUtf8("3 项设置");
}

void UndoHistoryTest::stepNames()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, given);
    QFETCH(QString, givenZh);
    QFETCH(QString, en);
    QFETCH(QString, zh);
    std::vector<ChangedField> changes;
    for (const QString& f : fields)
        changes.push_back(Field(f.toLatin1().constData()));
    const StepName name = NameStep(changes, {givenZh, given});
    QCOMPARE(name.en, en);
    QCOMPARE(name.zh, zh);
}

void UndoHistoryTest::mergedRunsKeepTheOldestAndNewestBytes()
{
    Settings a, b, c;
    b.image.MusicL.Eq[2].Gain = 10;
    b.image.Mic1.Level = 5;
    c = b;
    c.image.MusicL.Eq[2].Gain = 20;
    c.image.Mic1.Level = 0; // back where it began
    const std::vector<ByteRange> merged = MergeRanges(DiffSettings(a, b), DiffSettings(b, c));
    QCOMPARE(merged.size(), std::size_t(1));
    QCOMPARE(int(merged[0].offset), int(offsetof(ParamImage, MusicL) + offsetof(MusicChannel, Eq) + 2 * sizeof(EqBand) +
                                        offsetof(EqBand, Gain)));
    QCOMPARE(merged[0].before, std::vector<std::uint8_t>{0});
    QCOMPARE(merged[0].after, std::vector<std::uint8_t>{20});
    QVERIFY(MergeRanges(DiffSettings(a, b), DiffSettings(b, a)).empty());
}

void UndoHistoryTest::movesOfOneGestureMergeByControl()
{
    Fixture f;
    QWidget target;
    int fader = 0, other = 0;
    for (int v = 1; v <= 5; ++v)
        f.Edit(&fader, [v](DeviceState& st) { st.Image.MusicL.Eq[2].Gain = std::uint8_t(120 + v); });
    QCOMPARE(f.h->Stack().count(), 1);
    // Another control in the same gesture is a step of its own.
    f.Edit(&other, [](DeviceState& st) { st.Image.Mic1.Level = 3; });
    QCOMPARE(f.h->Stack().count(), 2);
    // The same fader again after a new press: a new drag.
    Press(target);
    f.Edit(&fader, [](DeviceState& st) { st.Image.MusicL.Eq[2].Gain = 100; });
    Press(target);
    f.Edit(&fader, [](DeviceState& st) { st.Image.MusicL.Eq[2].Gain = 101; });
    QCOMPARE(f.h->Stack().count(), 4);
    // A drag that comes back to its start leaves no step.
    f.Edit(&fader, [](DeviceState& st) { st.Image.MusicL.Eq[2].Gain = 100; });
    QCOMPARE(f.h->Stack().count(), 3);
    // Without a control nothing merges; nested scopes are one step named by the outer one.
    {
        const EditScope outer(f.st, nullptr, "同步", "SYNC");
        f.Edit(&fader, [](DeviceState& st) { st.Image.MusicSync = 1; });
        f.Edit(&other, [](DeviceState& st) { st.Image.MusicR.Eq[0].Gain = 1; });
    }
    QCOMPARE(f.h->Stack().count(), 4);
    QCOMPARE(f.h->UndoText(), QStringLiteral("Undo Music SYNC"));
}

// The processor changes its current mode only on a recall: a whole step that moved the
// mode tells the sender which one to recall first, any other says 0.
void UndoHistoryTest::wholeStepsSayWhichModeTheProcessorMustBeIn()
{
    Fixture f;
    std::vector<int> sent;
    f.h->SetWholeImageSender([&sent](int recallFirst) { sent.push_back(recallFirst); });
    f.st.System.CurrentMode = 2;

    // A recall of mode 5: the image and the mode changed together.
    const Settings before = TakeSettings(f.st);
    f.st.System.CurrentMode = 5;
    f.st.Image.Mic1.Level = 3;
    f.h->PushLoad(before, "调用程序", "Recall mode");
    f.h->Undo();
    QCOMPARE(int(f.st.System.CurrentMode), 2);
    f.h->Redo();
    QCOMPARE(int(f.st.System.CurrentMode), 5);
    // A load that left the mode (an import, a switch) goes without a recall.
    const Settings same = TakeSettings(f.st);
    f.st.Image.Mic1.Level = 7;
    f.h->PushLoad(same, "导入预设", "Import preset");
    f.h->Undo();
    QCOMPARE(sent, (std::vector<int>{2, 5, 0}));
}

void UndoHistoryTest::undoWritesBackAndRedoWritesAgain()
{
    Fixture f;
    const ParamImage start = f.st.Image;
    const std::uint8_t volume0 = f.st.System.MusicVolume;
    const ParamImage sent = f.st.SentImage;
    int a = 0, b = 0;
    f.Edit(&a, [](DeviceState& st) { st.Image.Outputs[0][2].Delay = std::uint16_t(700); });
    f.Edit(&b, [](DeviceState& st) { st.System.MusicVolume = 0x80 | 30; });
    const ParamImage end = f.st.Image;

    f.h->Undo();
    QCOMPARE(int(f.st.System.MusicVolume), int(volume0));
    f.h->Undo();
    QVERIFY(std::memcmp(&f.st.Image, &start, sizeof(ParamImage)) == 0);
    QCOMPARE(f.reloads, 2);
    QCOMPARE(f.h->RedoText(), QStringLiteral("Redo Sing Center delay"));
    f.h->Redo();
    f.h->Redo();
    QVERIFY(std::memcmp(&f.st.Image, &end, sizeof(ParamImage)) == 0);
    QCOMPARE(int(f.st.System.MusicVolume), 0x80 | 30);
    // The shadows stay the sync engine's: it finds the written bytes and sends them.
    QVERIFY(std::memcmp(&f.st.SentImage, &sent, sizeof(ParamImage)) == 0);

    // A byte changed outside the history since (a mode stored under a new name) keeps
    // that change; the rest of the step is undone.
    f.Edit(&a, [](DeviceState& st) {
        st.Image.ModeName[0] = 'X';
        st.Image.Mic1.Level = 11;
    });
    f.st.Image.ModeName[0] = 'Z';
    f.h->Undo();
    QCOMPARE(char(f.st.Image.ModeName[0]), 'Z');
    QCOMPARE(int(f.st.Image.Mic1.Level), int(start.Mic1.Level));

    // A page reloading during an undo writes nothing into the history.
    f.h = std::make_unique<UndoHistory>(f.st, f.ui, [&f, &a] {
        f.Edit(&a, [](DeviceState& st) { st.Image.Mic2.Level = std::uint8_t(st.Image.Mic2.Level + 1); });
    });
    f.Edit(&b, [](DeviceState& st) { st.Image.Mic1.Level = 9; });
    f.h->Undo();
    QCOMPARE(f.h->Stack().count(), 1);
    QVERIFY(f.h->Stack().canRedo());
}

void UndoHistoryTest::passwordsAndUnchangedEditsNeverEnter()
{
    Fixture f;
    int a = 0;
    f.Edit(&a, [](DeviceState& st) { std::memcpy(st.System.PanelPassword, "9999", 4); });
    f.Edit(&a, [](DeviceState& st) { std::memcpy(st.System.SystemPassword, "777777", 6); });
    f.Edit(&a, [](DeviceState& st) { st.Image.Mic1.Level = st.Image.Mic1.Level; });
    QCOMPARE(f.h->Stack().count(), 0);
    // A step that changed a password along with a setting keeps only the setting.
    f.Edit(&a, [](DeviceState& st) {
        std::memcpy(st.System.PanelPassword, "1111", 4);
        st.System.IrRemote = 1;
    });
    f.h->Undo();
    QCOMPARE(int(f.st.System.IrRemote), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f.st.System.PanelPassword), 4), QByteArray("1111"));
}

void UndoHistoryTest::clearSaysSoOnlyWhenStepsAreLost()
{
    Fixture f;
    QSignalSpy notices(f.h.get(), &UndoHistory::notice);
    f.h->Clear("从处理器读回", "read back from the processor");
    QCOMPARE(notices.count(), 0);
    int a = 0;
    f.Edit(&a, [](DeviceState& st) { st.Image.Mic1.Level = 7; });
    f.h->Clear("从处理器读回", "read back from the processor");
    QCOMPARE(f.h->Stack().count(), 0);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Undo history cleared (read back from the processor)"));
    // An edit open across the load keeps only what it changed after it.
    {
        const EditScope scope(f.st, &a);
        f.st.Image.Mic1.Level = 8; // replaced by the load
        f.h->Clear("", "");
        f.st.Image.Mic2.Level = 8;
    }
    f.h->Undo();
    QCOMPARE(int(f.st.Image.Mic1.Level), 8);
}

void UndoHistoryTest::windowOfflineImportIsOneStepAndBankImportClears()
{
    QTemporaryDir dir;
    DeviceState st;
    ResetImage(st);
    QString chosen;
    WindowOptions o = Offline(dir);
    o.fileDialog = [&chosen](const PresetCommands::FileRequest&) { return chosen; };
    CKelvoDlg w(st, o);
    w.show();
    UndoHistory& h = w.Edits().History();

    // Off line a header mute is a step on the PC-side image; undo unchecks the button.
    QTest::mouseClick(&w.Mute(CKelvoDlg::kHeaderMusic), Qt::LeftButton);
    QVERIFY(st.System.MusicVolume & 0x80);
    QCOMPARE(h.UndoText(), QStringLiteral("Undo Music volume"));
    w.Edits().Undo();
    QVERIFY(!(st.System.MusicVolume & 0x80));
    QVERIFY(!w.Mute(CKelvoDlg::kHeaderMusic).IsChecked());
    QVERIFY(w.Edits().Notice().text().startsWith(QStringLiteral("Undo Music volume")));

    // A preset import is one step; undo gives the image back byte for byte.
    const ParamImage before = st.Image;
    ParamImage other = before;
    other.Mic1.Level = std::uint8_t(before.Mic1.Level ^ 3);
    other.MusicL.Eq[1].Gain = 150;
    chosen = dir.filePath(QStringLiteral("room.dia"));
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(&st.System), sizeof(SystemBlock));
        file.write(reinterpret_cast<const char*>(&other), sizeof(ParamImage));
    }
    QCOMPARE(w.ImportMode(), 1);
    QCOMPARE(int(st.Image.Mic1.Level), int(other.Mic1.Level));
    QCOMPARE(h.UndoText(), QStringLiteral("Undo Import preset"));
    w.Edits().Undo();
    QVERIFY(std::memcmp(&st.Image, &before, sizeof(ParamImage)) == 0);
    w.Edits().Redo();
    QCOMPARE(int(st.Image.MusicL.Eq[1].Gain), 150);

    // Without a bank an off-line recall changes nothing, and the history stays.
    w.RequestBulk(code::Recall, 2);
    QVERIFY(h.Stack().canUndo());

    // A bank import replaces everything: the history goes, and the notice says why.
    chosen = dir.filePath(QStringLiteral("rooms.dat"));
    {
        ModeBank bank{};
        bank.StoredSystemBlock = st.System;
        for (ParamImage& m : bank.StoredModes)
            m = before;
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(&bank), sizeof(ModeBank));
    }
    QCOMPARE(w.ImportAll(), 1);
    QCOMPARE(h.Stack().count(), 0);
    QVERIFY(w.Edits().Notice().text().contains(QStringLiteral("bank imported")));
    // An off-line recall from the bank is one step that undo takes back whole.
    QTest::mouseClick(&w.Mute(CKelvoDlg::kHeaderMic), Qt::LeftButton);
    QCOMPARE(h.Stack().count(), 1);
    st.Bank.StoredModes[1] = other;
    const ParamImage beforeRecall = st.Image;
    w.RequestBulk(code::Recall, 2);
    QCOMPARE(h.Stack().count(), 2);
    QCOMPARE(h.UndoText(), QStringLiteral("Undo Recall mode"));
    QVERIFY(std::memcmp(&st.Image, &other, sizeof(ParamImage)) == 0);
    w.Edits().Undo();
    QVERIFY(std::memcmp(&st.Image, &beforeRecall, sizeof(ParamImage)) == 0);
}

void UndoHistoryTest::pageButtonsAreStepsNamedAfterThem()
{
    QTemporaryDir dir;
    DeviceState st;
    ResetImage(st);
    CKelvoDlg w(st, Offline(dir));
    w.show();
    w.SelectMode(1);
    UndoHistory& h = w.Edits().History();
    w.ShowPage(0);
    auto& music = dynamic_cast<CMusicDlg&>(w.Page(0));
    PageBinder& b = music.Controls();

    QTest::mouseClick(b.Get<CBitButton>(CMusicDlg::IdEqBypass), Qt::LeftButton);
    QCOMPARE(h.UndoText(), QStringLiteral("Undo Music L EQ bypass"));

    // EQ Reset of a moved band; undo puts the band back where it was.
    {
        std::lock_guard lock(st.ImageLock);
        st.Image.MusicL.Eq[0].Freq = std::uint16_t(200);
    }
    st.ReloadBandSet(BandSetObserver::kAll);
    QTest::mouseClick(b.Get<CBitButton>(CMusicDlg::IdEqReset), Qt::LeftButton);
    QVERIFY(std::uint16_t(st.Image.MusicL.Eq[0].Freq) != 200);
    QCOMPARE(h.UndoText(), QStringLiteral("Undo Music L EQ Reset"));
    w.Edits().Undo();
    QCOMPARE(int(std::uint16_t(st.Image.MusicL.Eq[0].Freq)), 200);
    QCOMPARE(music.Strips().Strip(0)->FreqEdit()->Code(), 200);
    const int steps = h.Stack().count();
    // Choosing a channel changes no setting: no step.
    QTest::mouseClick(b.Get<CBitButton>(CMusicDlg::IdRight), Qt::LeftButton);
    QCOMPARE(h.Stack().count(), steps);

    // A scene on the output page; undo gives the old scene back, buttons included.
    w.ShowPage(4);
    PageBinder& out = w.OutputPage().Controls();
    const int scene0 = st.Image.OutputMode;
    const int scene = scene0 == 2 ? 3 : 2;
    QTest::mouseClick(out.Get<CBitButton>(CMainDlg::IdSceneAuto + scene), Qt::LeftButton);
    QCOMPARE(int(st.Image.OutputMode), scene);
    QCOMPARE(h.UndoText(), scene == 2 ? QStringLiteral("Undo Scene Disco") : QStringLiteral("Undo Scene Decode"));
    w.Edits().Undo();
    QCOMPARE(int(st.Image.OutputMode), scene0);
    QVERIFY(out.Get<CBitButton>(CMainDlg::IdSceneAuto + scene0)->IsChecked());
    QVERIFY(!out.Get<CBitButton>(CMainDlg::IdSceneAuto + scene)->IsChecked());
}

QTEST_MAIN(UndoHistoryTest)
#include "undo_history_test.moc"
