// Where the preset commands write, and what they hold while they tell the user: a save
// never replaces a FIFO, a device or a folder and leaves the file owner-only; no box is
// shown while the image lock is held.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <thread>
#include <vector>

#include "app/KelvoDlg.h"
#include "app/PresetCommands.h"
#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

using namespace kelvo;

namespace {

struct Host : PageHost {
    bool IsLinkOpen() const override { return false; }
    void RequestBulk(int, std::uint8_t) override {}
    void StartProgress() override {}
    void UpdateLinkStatus(int) override {}
    void RefreshCurrentPage() override {}
    void ClampMusicVolume() override {}
    void ClampMicVolume() override {}
    void ClampEffectVolume() override {}
    int ImportMode() override { return 0; }
    int ExportMode() override { return 0; }
    int ImportAll() override { return 0; }
    int ExportAll() override { return 0; }
};

// True when another thread can take the lock now: nobody holds it.
bool LockIsFree(DeviceState& st)
{
    bool free = false;
    std::thread([&] {
        free = st.ImageLock.try_lock();
        if (free)
            st.ImageLock.unlock();
    }).join();
    return free;
}

struct Fixture {
    QTemporaryDir dir;
    DeviceState st;
    UiState ui;
    Host host;
    QStringList messages;
    std::vector<bool> lockFreeAtMessage;
    PresetCommands presets{st, ui, host,
                           [this](const QString& m) {
                               messages << m;
                               lockFreeAtMessage.push_back(LockIsFree(st));
                           },
                           [](const PresetCommands::FileRequest&) { return QString(); }, QDir(dir.path())};
    Fixture() { ResetImage(st); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

mode_t ModeOf(const QString& path)
{
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? (s.st_mode & 07777) : 07777;
}

} // namespace

class DestinationsTest : public QObject {
    Q_OBJECT
private slots:
    void savesNeverReplaceWhatIsNotAPlainFile_data()
    {
        QTest::addColumn<bool>("bank");
        QTest::addColumn<int>("isChinese");
        QTest::newRow("mode file, English") << false << 0;
        QTest::newRow("bank file, Chinese") << true << 1;
    }
    void savesNeverReplaceWhatIsNotAPlainFile()
    {
        QFETCH(bool, bank);
        QFETCH(int, isChinese);
        Fixture f;
        f.ui.IsChinese = isChinese;
        const QString expected = f.ui.Text(text::NotRegularFileZh, text::NotRegularFileEn);
        const QString ext = bank ? QStringLiteral(".dat") : QStringLiteral(".dia");
        auto save = [&](const QString& path) { return bank ? f.presets.ExportAllTo(path) : f.presets.ExportModeTo(path); };

        const QString fifo = f.Path("pipe") + ext;
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(save(fifo), 0);
        struct stat s {};
        QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &s), 0);
        QVERIFY(S_ISFIFO(s.st_mode));

        const QString folder = f.Path("folder") + ext;
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(save(folder), 0);
        QVERIFY(QFileInfo(folder).isDir());

        // A device node, reached through a link with the file's extension (a save appends
        // the extension to a name without it), is left as it is, whoever runs the test.
        const QString device = f.Path("device") + ext;
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), device));
        struct stat before {};
        QCOMPARE(::stat("/dev/null", &before), 0);
        QCOMPARE(save(device), 0);
        struct stat after {};
        QCOMPARE(::stat("/dev/null", &after), 0);
        QVERIFY(S_ISCHR(after.st_mode));
        QCOMPARE(after.st_rdev, before.st_rdev);
        QCOMPARE(after.st_ino, before.st_ino);
        QVERIFY(QFileInfo(device).isSymLink());

        QCOMPARE(f.messages, QStringList({expected, expected, expected}));
        // Nothing was left beside them either.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 3);
    }

    void savedFilesAreOwnerOnlyAndKeepAStricterMode()
    {
        Fixture f;
        const mode_t oldMask = ::umask(022);
        const QString fresh = f.Path("new.dia");
        QCOMPARE(f.presets.ExportModeTo(fresh), 1);
        QCOMPARE(ModeOf(fresh), mode_t(0600));

        // A looser file is tightened, a stricter one keeps its mode.
        const QString loose = f.Path("loose.dat");
        const QString strict = f.Path("strict.dat");
        for (const QString& p : {loose, strict}) {
            QFile file(p);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        QCOMPARE(::chmod(QFile::encodeName(loose).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(strict).constData(), 0400), 0);
        QCOMPARE(f.presets.ExportAllTo(loose), 1);
        QCOMPARE(f.presets.ExportAllTo(strict), 1);
        ::umask(oldMask);
        QCOMPARE(ModeOf(loose), mode_t(0600));
        QCOMPARE(ModeOf(strict), mode_t(0400));
        QCOMPARE(QFileInfo(strict).size(), qint64(kDatSize));
        QVERIFY(f.messages.isEmpty());
    }

    void shortFileBoxIsShownWithTheLockReleased_data()
    {
        QTest::addColumn<bool>("bank");
        QTest::newRow("mode file") << false;
        QTest::newRow("bank file") << true;
    }
    void shortFileBoxIsShownWithTheLockReleased()
    {
        QFETCH(bool, bank);
        Fixture f;
        const QString path = f.Path(bank ? "short.dat" : "short.dia");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(100, '\x01'));
        }
        QCOMPARE(bank ? f.presets.ImportAllFrom(path) : f.presets.ImportModeFrom(path), 0);
        QCOMPARE(f.messages, QStringList(f.ui.Text(text::ShortFileZh, text::ShortFileEn)));
        QCOMPARE(f.lockFreeAtMessage, std::vector<bool>{true});
    }

    void offlineExportAllAsksForItsFileWithTheLockReleased()
    {
        QTemporaryDir dir;
        DeviceState st;
        ResetImage(st);
        st.Bank.StoredModesValid = 1;
        WindowOptions o;
        o.isChinese = 0;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        o.autoConnect = false;
        o.messageBox = [](const QString&) {};
        std::vector<bool> lockFree;
        o.fileDialog = [&](const PresetCommands::FileRequest&) {
            lockFree.push_back(LockIsFree(st));
            return QString();
        };
        CKelvoDlg w(st, o);
        // "Export all" off line: the bank the console holds goes straight to the dialog.
        w.RequestBulk(code::Image, 1);
        QCOMPARE(lockFree, std::vector<bool>{true});
    }

    void importOfAFifoFailsInsteadOfWaiting()
    {
        Fixture f;
        const QString fifo = f.Path("pipe.dia");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(f.presets.ImportModeFrom(fifo), 0);
        QCOMPARE(f.messages, QStringList(QString::fromUtf8(text::FileReadError)));
    }
};

QTEST_MAIN(DestinationsTest)
#include "destinations_test.moc"
