// The preset file commands on real files: path rules, messages, what an import changes
// and what it must leave alone.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <thread>
#include <vector>

#include "app/ModeFolder.h"
#include "app/PresetCommands.h"
#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

using namespace kelvo;

namespace {

// Records what the commands ask of the window.
struct HostRecorder : PageHost {
    bool open = false;
    int refreshes = 0;
    std::vector<std::pair<int, int>> bulk;
    int progress = 0;
    bool IsLinkOpen() const override { return open; }
    void RequestBulk(int code, std::uint8_t argument) override { bulk.emplace_back(code, argument); }
    void StartProgress() override { ++progress; }
    void UpdateLinkStatus(int) override {}
    void RefreshCurrentPage() override { ++refreshes; }
    void ClampMusicVolume() override {}
    void ClampMicVolume() override {}
    void ClampEffectVolume() override {}
    int ImportMode() override { return 0; }
    int ExportMode() override { return 0; }
    int ImportAll() override { return 0; }
    int ExportAll() override { return 0; }
};

struct Fixture {
    QTemporaryDir dir;
    DeviceState st;
    UiState ui;
    HostRecorder host;
    QStringList messages;
    QList<PresetCommands::FileRequest> requests;
    QString chosen;
    PresetCommands presets{st, ui, host, [this](const QString& m) { messages << m; },
                           [this](const PresetCommands::FileRequest& r) {
                               requests << r;
                               return chosen;
                           },
                           QDir(dir.path())};
    Fixture()
    {
        ResetImage(st);
        st.SentImage = st.Image;
        st.SentSystem = st.System;
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

} // namespace

class PresetCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void modeFileRoundTripLeavesTheSystemBlockAlone()
    {
        Fixture f;
        std::memcpy(f.st.Image.ModeName, "Hall A              ", kModeNameSize);
        f.st.Image.MusicL.Eq[3].Gain = 131;
        f.st.System.MusicVolume = 50;
        QCOMPARE(f.presets.ExportModeTo(f.Path("hall")), 1);
        QFile saved(f.Path("hall.dia"));
        QVERIFY(saved.exists());
        QCOMPARE(saved.size(), qint64(kDiaSize));
        const ParamImage exported = f.st.Image;

        // Change both blocks, then read the file back.
        f.st.Image.MusicL.Eq[3].Gain = 100;
        std::memcpy(f.st.Image.ModeName, "Other               ", kModeNameSize);
        f.st.System.MusicVolume = 12;
        f.st.System.MicMaxVolume = 20;
        const SystemBlock before = f.st.System;
        const SystemBlock sentBefore = f.st.SentSystem;
        QCOMPARE(f.presets.ImportModeFrom(f.Path("hall.dia")), 1);

        QVERIFY(SameBytes(&f.st.System, &before, sizeof before));
        // The volume changes not yet sent stay pending; the load does not mark them sent.
        QVERIFY(SameBytes(&f.st.SentSystem, &sentBefore, sizeof before));
        QVERIFY(SameBytes(&f.st.Image, &exported, sizeof(ParamImage) - 1)); // all but ImageSum
        QVERIFY(SameBytes(&f.st.SentImage, &f.st.Image, sizeof(ParamImage)));
        QCOMPARE(f.host.refreshes, 1);
        QVERIFY(f.host.bulk.empty()); // off line nothing is sent
        QVERIFY(f.messages.isEmpty());
    }

    void importWhileConnectedSendsTheImage()
    {
        Fixture f;
        QCOMPARE(f.presets.ExportModeTo(f.Path("a.dia")), 1);
        f.host.open = true;
        QCOMPARE(f.presets.ImportModeFrom(f.Path("a.dia")), 1);
        QCOMPARE(f.host.bulk, (std::vector<std::pair<int, int>>{{code::WriteImage, 0}}));
    }

    void savePathRules_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("bank");
        QTest::addColumn<QString>("written");
        QTest::newRow("mode without extension") << "x" << false << "x.dia";
        QTest::newRow("mode with .dia inside") << "x.dia.bak" << false << "x.dia.bak";
        QTest::newRow("mode, extension in other case") << "x.DIA" << false << "x.DIA.dia";
        QTest::newRow("bank without extension") << "y" << true << "y.dat";
        QTest::newRow("bank with .dat") << "y.dat" << true << "y.dat";
    }
    void savePathRules()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, bank);
        QFETCH(QString, written);
        Fixture f;
        const QString path = f.dir.filePath(chosen);
        QCOMPARE(bank ? f.presets.ExportAllTo(path) : f.presets.ExportModeTo(path), 1);
        QFile file(f.dir.filePath(written));
        QVERIFY(file.exists());
        QCOMPARE(file.size(), qint64(bank ? kDatSize : kDiaSize));
    }

    void readErrorsChangeNothing_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::addColumn<bool>("bank");
        QTest::addColumn<int>("size"); // -1: no file at all
        QTest::addColumn<QString>("message");
        const QString shortZh = QString::fromUtf8("音乐文件读错误");
        QTest::newRow("short mode file, en") << 0 << false << int(kDiaSize - 1) << "MusicFile read Error";
        QTest::newRow("short mode file, zh") << 1 << false << int(kDiaSize - 1) << shortZh;
        QTest::newRow("empty bank file") << 1 << true << 0 << shortZh;
        QTest::newRow("short bank file") << 0 << true << int(kDatSize - 1) << "MusicFile read Error";
        QTest::newRow("missing mode file is English in zh") << 1 << false << -1 << "File read Error";
        QTest::newRow("missing bank file") << 0 << true << -1 << "File read Error";
    }
    void readErrorsChangeNothing()
    {
        QFETCH(int, chinese);
        QFETCH(bool, bank);
        QFETCH(int, size);
        Fixture f;
        f.ui.IsChinese = chinese;
        const QString path = f.Path(bank ? "in.dat" : "in.dia");
        if (size >= 0)
            WriteFile(path, QByteArray(size, '\x11'));
        f.st.Image.Mic1.Level = 77;
        f.st.System.MicVolume = 9;
        const ParamImage image = f.st.Image;
        const SystemBlock system = f.st.System;
        const ModeBank bankBefore = f.st.Bank;

        QCOMPARE(bank ? f.presets.ImportAllFrom(path) : f.presets.ImportModeFrom(path), 0);
        QCOMPARE(f.messages.size(), 1);
        QTEST(f.messages.value(0), "message");
        QVERIFY(SameBytes(&f.st.Image, &image, sizeof image));
        QVERIFY(SameBytes(&f.st.System, &system, sizeof system));
        QVERIFY(SameBytes(&f.st.Bank, &bankBefore, sizeof bankBefore));
        QCOMPARE(f.host.refreshes, 0);
        // The lock was released: another thread can take it.
        bool free = false;
        std::thread([&] {
            free = f.st.ImageLock.try_lock();
            if (free)
                f.st.ImageLock.unlock();
        }).join();
        QVERIFY(free);
    }

    void longerFilesAreReadUpToTheirFormat()
    {
        Fixture f;
        f.st.Image.EchoA.WetLevel = 33;
        QCOMPARE(f.presets.ExportModeTo(f.Path("long.dia")), 1);
        QFile file(f.Path("long.dia"));
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(5000, '\x7F'));
        file.close();
        f.st.Image.EchoA.WetLevel = 1;
        QCOMPARE(f.presets.ImportModeFrom(f.Path("long.dia")), 1);
        QCOMPARE(int(f.st.Image.EchoA.WetLevel), 33);
    }

    void bankImportWithoutDatInThePathDoesNothing()
    {
        Fixture f;
        QCOMPARE(f.presets.ExportAllTo(f.Path("bank.dat")), 1);
        QVERIFY(QFile::copy(f.Path("bank.dat"), f.Path("bank.bin")));
        f.st.System.CurrentMode = 7;
        QCOMPARE(f.presets.ImportAllFrom(f.Path("bank.bin")), 0);
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(int(f.st.System.CurrentMode), 7);
    }

    void bankImportTakesTheSystemBlockAndTheCurrentMode()
    {
        Fixture f;
        for (int k = 0; k < kStoredModeCount; ++k)
            f.st.Bank.StoredModes[k].Mic1.Level = static_cast<std::uint8_t>(k + 1);
        f.st.Bank.StoredSystemBlock = f.st.System;
        f.st.Bank.StoredSystemBlock.CurrentMode = 5;
        f.st.Bank.StoredSystemBlock.EffectVolume = 44;
        std::vector<std::uint8_t> bytes = EncodeBankFile(f.st.Bank);
        bytes.back() = 0; // written by something that did not mark it valid
        WriteFile(f.Path("b.dat"),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        f.st.Bank = ModeBank{};

        f.host.open = true;
        QCOMPARE(f.presets.ImportAllFrom(f.Path("b.dat")), 1);
        QCOMPARE(int(f.st.Bank.StoredModesValid), 1);
        QCOMPARE(int(f.st.System.CurrentMode), 5);
        QCOMPARE(int(f.st.System.EffectVolume), 44);
        QVERIFY(SameBytes(&f.st.SentSystem, &f.st.System, sizeof(SystemBlock)));
        QCOMPARE(int(f.st.Image.Mic1.Level), 5);
        QCOMPARE(f.host.bulk, (std::vector<std::pair<int, int>>{{code::WriteImage, 1}, {code::WriteSystem, 1}}));
        QCOMPARE(f.host.progress, 1);
    }

    void dialogsOpenAtTheMusicFileFolder()
    {
        Fixture f;
        f.chosen.clear(); // cancelled
        QCOMPARE(f.presets.ExportMode(), 0);
        QCOMPARE(f.presets.ImportAll(), 0);
        QCOMPARE(f.requests.size(), 2);
        QCOMPARE(f.requests[0].save, true);
        QCOMPARE(f.requests[0].initialPath, QDir(f.dir.path()).absoluteFilePath("MusicFile/*.dia"));
        QCOMPARE(f.requests[0].filter, QStringLiteral("*.dia"));
        QCOMPARE(f.requests[1].save, false);
        QCOMPARE(f.requests[1].filter, QStringLiteral("*.dat"));
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        f.chosen = f.Path("picked");
        QCOMPARE(f.presets.ExportMode(), 1);
        QVERIFY(QFile::exists(f.Path("picked.dia")));
    }

    void saveThatCannotBeCreatedShowsTheWriteError()
    {
        Fixture f;
        f.st.Image.MicSync = 1;
        f.st.Image.Mic1.Level = 70;
        f.st.Image.Mic2.Level = 10;
        QCOMPARE(f.presets.ExportModeTo(f.Path("nowhere/x.dia")), 0);
        QCOMPARE(f.presets.ExportAllTo(f.Path("nowhere/x.dat")), 0);
        QCOMPARE(f.messages, (QStringList{"MusicFile Write Error", "MusicFile Write Error"}));
        QVERIFY(!QFileInfo::exists(f.Path("nowhere")));
        QCOMPARE(int(f.st.Image.Mic2.Level), 10); // the link copies wait for a file to write
    }

    void modeFolderIsMadeOnceAndNeverReplacesAFile()
    {
        QTemporaryDir dir;
        QVERIFY(PrepareModeFolder(QDir(dir.path())));
        QVERIFY(QFileInfo(dir.filePath("Mode")).isDir());
        QVERIFY(PrepareModeFolder(QDir(dir.path())));

        QTemporaryDir other;
        WriteFile(other.filePath("Mode"), "not a folder");
        QVERIFY(PrepareModeFolder(QDir(other.path())));
        QVERIFY(QFileInfo(other.filePath("Mode")).isFile());
        QVERIFY(!QFileInfo::exists(other.filePath("MusicFile")));
    }

    void modeFolderGoesToTheUserDataFolderWhereTheWorkingOneIsNotWritable()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("data/kelvo");
        // Writable: the working directory, as ever; the data folder is not even made.
        QCOMPARE(PrepareModeFolderWhereWritable(QDir(dir.path()), data), dir.filePath("Mode"));
        QVERIFY(!QFileInfo::exists(data));

        // A working "directory" under a file cannot take a folder, even for root.
        WriteFile(dir.filePath("file"), "x");
        const QDir unwritable(dir.filePath("file/install"));
        QCOMPARE(PrepareModeFolderWhereWritable(unwritable, data), data + "/Mode");
        QVERIFY(QFileInfo(data + "/Mode").isDir());
        QCOMPARE(PrepareModeFolderWhereWritable(unwritable, dir.filePath("file/data")), QString());
        QCOMPARE(PrepareModeFolderWhereWritable(unwritable, QString()), QString());
    }
};

QTEST_MAIN(PresetCommandsTest)
#include "presets_test.moc"
