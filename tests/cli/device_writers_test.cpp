// Every file kelvoctl writes goes through one destination check and one save: a table of
// writers against the nodes a destination can be. What is not a regular file is refused
// with exit 3 and left as it was; what is saved gets the mode its contents call for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "cli/sim_process.h"
#include "model/Presets.h"
#include "sim/SimMemory.h"

namespace kelvo {
namespace {

using clitest::Result;

// kelvoctl with a file-size limit of zero: every write of a byte fails as on a full disk.
Result KelvoctlOnAFullDisk(const QStringList& args)
{
    QProcess p;
    p.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the program
    });
    p.start(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"), args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        ADD_FAILURE() << "kelvoctl did not finish";
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every destination ends in .pdf, the one name all writers take (the sheet goes by it).

// What a node is, as far as a save could change it.
struct NodeState {
    mode_t type = 0;
    std::string link;    // a symbolic link's target
    mode_t targetType = 0;
    mode_t targetMode = 0;
    QByteArray content;  // a regular file's bytes
    QStringList entries; // a folder's
    bool operator==(const NodeState&) const = default;
};

NodeState StateOf(const QString& path)
{
    NodeState s;
    struct stat st{};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return s;
    s.type = st.st_mode & S_IFMT;
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        const ssize_t n = ::readlink(native.constData(), buf, sizeof buf);
        s.link.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (::stat(native.constData(), &st) == 0) {
        s.targetType = st.st_mode & S_IFMT;
        s.targetMode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                s.content = f.readAll();
        } else if (S_ISDIR(st.st_mode)) {
            s.entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        }
    }
    return s;
}

mode_t ModeOf(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Writers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_FALSE(sim_.Pty().isEmpty());
        const sim::SimMemory mem = sim::DefaultSimMemory();
        preset_ = EncodeModeFile(mem.System, mem.Image);
        clitest::WriteBytes(Path("room.dia"), preset_);
        QFile filters(Path("filters.txt"));
        ASSERT_TRUE(filters.open(QIODevice::WriteOnly));
        filters.write("Filter 1: ON PK Fc 1000 Hz Gain 3.0 dB Q 1.00\n");
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    struct Writer {
        const char* name;
        std::function<QStringList(const QString&)> args;
        mode_t newMode;      // of a file it creates
        bool replacesWhole;  // saved beside and renamed: a read-only file can be replaced
        bool needsPreset;    // the destination must already hold a preset (it is read first)
    };
    std::vector<Writer> AllWriters()
    {
        const QString pty = sim_.Pty();
        const QString room = Path("room.dia");
        const QString filters = Path("filters.txt");
        return {
            {"backup", [=](const QString& d) { return QStringList{"backup", d, "--port", pty}; }, 0600, true, false},
            {"sheet -o", [=](const QString& d) { return QStringList{"sheet", room, "-o", d, "--lang", "en"}; }, 0644, true, false},
            {"eq import --into", [=](const QString& d) { return QStringList{"eq", "import", filters, "MusicL", "--into", d}; },
             0600, true, true},
            {"--log-frames", [=](const QString& d) { return QStringList{"get", "System.MusicVolume", "--port", pty, "--log-frames", d}; },
             0600, false, false},
        };
    }

    QTemporaryDir dir_;
    clitest::SimProcess sim_;
    std::vector<std::uint8_t> preset_;
};

TEST_F(Writers, RefuseEveryDestinationThatIsNotARegularFileAndTouchNothing)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.pdf")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.pdf"));
    // A device node of our own where we may make one, so nothing in /dev is ever at stake.
    const QString device = root && ::mknod(QFile::encodeName(Path("null.pdf")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
                               ? Path("null.pdf")
                               : QStringLiteral("/dev/null");
    for (const auto& [link, target] : {std::pair{"to-fifo", Path("fifo.pdf")}, {"to-device", device}, {"to-folder", Path("folder.pdf")},
                                       {"dangling", Path("nowhere/none.pdf")}})
        ASSERT_TRUE(QFile::link(target, Path(QString::fromLatin1(link) + ".pdf")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
    ASSERT_TRUE(QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    clitest::WriteBytes(Path("full.pdf"), preset_);

    struct Node {
        const char* name;
        QString path;
        bool fullDisk = false;
    };
    std::vector<Node> nodes = {
        {"FIFO", Path("fifo.pdf")},
        {"device node", device},
        {"folder", Path("folder.pdf")},
        {"symlink to a FIFO", Path("to-fifo.pdf")},
        {"symlink to a device node", Path("to-device.pdf")},
        {"symlink to a folder", Path("to-folder.pdf")},
        {"dangling symlink", Path("dangling.pdf")},
        {"full disk", Path("full.pdf"), true},
    };
    if (!root) // the superuser writes into a read-only folder all the same
        nodes.push_back({"read-only folder", Path("locked/new.pdf")});

    for (const Writer& w : AllWriters()) {
        for (const Node& n : nodes) {
            SCOPED_TRACE(std::string(w.name) + " onto a " + n.name);
            const NodeState before = StateOf(n.path);
            const QStringList folderBefore = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            const Result r = n.fullDisk ? KelvoctlOnAFullDisk(w.args(n.path)) : clitest::Kelvoctl(w.args(n.path));
            EXPECT_EQ(r.status, 3) << r.err.toStdString();
            EXPECT_EQ(r.err.count(QLatin1String("kelvoctl: ")), 1) << r.err.toStdString();
            EXPECT_TRUE(StateOf(n.path) == before) << "the node changed";
            EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), folderBefore)
                << "something was left beside it";
        }
    }
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(Writers, SaveWithTheModeTheirContentsCallFor)
{
    for (const Writer& w : AllWriters()) {
        SCOPED_TRACE(w.name);
        if (!w.needsPreset) {
            const QString fresh = Path(QStringLiteral("new-%1.pdf").arg(w.name[0]));
            const Result r = clitest::Kelvoctl(w.args(fresh));
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_EQ(ModeOf(fresh), w.newMode) << "a new file";
        }
        struct Old {
            const char* name;
            mode_t before;
            mode_t after;
        };
        std::vector<Old> olds = {{"open to all", 0666, w.newMode}, {"group only", 0640, static_cast<mode_t>(0640 & w.newMode)}};
        if (w.replacesWhole)
            olds.push_back({"read-only", 0400, 0400});
        for (const Old& o : olds) {
            SCOPED_TRACE(o.name);
            const QString target = Path(QStringLiteral("old-%1.pdf").arg(o.before, 0, 8));
            clitest::WriteBytes(target, preset_);
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), o.before), 0);
            // Through a link: the target is saved, the link stays a link.
            const QString link = Path(QStringLiteral("link-%1.pdf").arg(o.before, 0, 8));
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(target, link));
            const Result r = clitest::Kelvoctl(w.args(link));
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_EQ(ModeOf(target), o.after);
            QFile::remove(link);
            QFile::remove(target);
        }
    }
}

TEST_F(Writers, AFrameLogOnAFullDeviceEndsSetBeforeTheProcessorHearsOfIt)
{
    const Result before = clitest::Kelvoctl({"get", "System.MusicVolume", "--port", sim_.Pty()});
    ASSERT_EQ(before.status, 0) << before.err.toStdString();
    const QString other = before.out.trimmed().endsWith(QLatin1String("5")) ? QStringLiteral("6") : QStringLiteral("5");
    const Result set = clitest::Kelvoctl({"set", "System.MusicVolume=" + other, "--port", sim_.Pty(), "--log-frames", "/dev/full"});
    EXPECT_EQ(set.status, 3) << set.err.toStdString();
    EXPECT_TRUE(set.err.contains("/dev/full")) << set.err.toStdString();
    const Result after = clitest::Kelvoctl({"get", "System.MusicVolume", "--port", sim_.Pty()});
    ASSERT_EQ(after.status, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, before.out) << "the processor took the change";
}

} // namespace
} // namespace kelvo
