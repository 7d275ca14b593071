// kelvoctl against kelvo-sim on a pseudo-terminal: where a backup may write, how the files
// it makes are protected, and the limits 'set' shares with the console's controls.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/Presets.h"

namespace kelvo {
namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result RunProgram(const QString& exe, const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(exe, args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(150000)) {
        ADD_FAILURE() << exe.toStdString() << " did not finish";
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QString kKelvoctl = QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl");

Result Kelvo(const QStringList& args) { return RunProgram(kKelvoctl, args); }

class Sim {
public:
    Sim()
    {
        proc_.start(QStringLiteral(KELVO_BINARY_DIR "/src/sim/kelvo-sim"), {});
        QByteArray line;
        while (proc_.waitForStarted(10000) && !line.contains('\n') && proc_.waitForReadyRead(10000))
            line += proc_.readAllStandardOutput();
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("PTY ")))
            pty_ = text.mid(4);
        else
            ADD_FAILURE() << "kelvo-sim said: " << text.toStdString();
    }
    ~Sim()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    const QString& Pty() const { return pty_; }

private:
    QProcess proc_;
    QString pty_;
};

int Lines(const QString& text) { return static_cast<int>(text.split('\n', Qt::SkipEmptyParts).size()); }

struct stat StatOf(const char* path)
{
    struct stat s {};
    EXPECT_EQ(::stat(path, &s), 0) << path;
    return s;
}

// Every name in a folder, as the bytes the system holds.
std::vector<std::string> Names(const QString& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

class DeviceLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldMask = ::umask(022); // the usual one: what a new file would get without care
    }
    void TearDown() override { ::umask(oldMask); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QByteArray Native(const char* name) const { return QFile::encodeName(Path(name)); }
    QTemporaryDir dir;
    mode_t oldMask = 0;
};

// ---- destinations ----------------------------------------------------------------------

TEST_F(DeviceLimits, BackupNeverReplacesAFifoADeviceOrAFolder)
{
    Sim sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    ASSERT_EQ(::mkfifo(Native("pipe.dia").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(Path("folder.dia")));
    const struct stat null = StatOf("/dev/null");

    for (const QString& target : {Path("pipe.dia"), QStringLiteral("/dev/null"), Path("folder.dia")}) {
        const Result r = Kelvo({"backup", target, "--port", sim.Pty()});
        EXPECT_EQ(r.status, 3) << target.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(Lines(r.err), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("not a regular file"))) << r.err.toStdString();
    }
    EXPECT_TRUE(S_ISFIFO(StatOf(Native("pipe.dia").constData()).st_mode));
    EXPECT_TRUE(QFileInfo(Path("folder.dia")).isDir());
    const struct stat after = StatOf("/dev/null");
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, null.st_rdev);
    EXPECT_EQ(after.st_ino, null.st_ino);
    // No temporary file was left anywhere.
    EXPECT_EQ(Names(dir.path()).size(), 2u);
}

TEST_F(DeviceLimits, BackupFilesAreOwnerOnlyAndKeepTheirOwnBytesAsName)
{
    Sim sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    const Result fresh = Kelvo({"backup", Path("new.dia"), "--port", sim.Pty()});
    ASSERT_EQ(fresh.status, 0) << fresh.err.toStdString();
    EXPECT_EQ(StatOf(Native("new.dia").constData()).st_mode & 07777, 0600u);

    // A looser file is tightened, a stricter one keeps its mode.
    for (const char* name : {"loose.dia", "strict.dia"}) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_EQ(::chmod(Native("loose.dia").constData(), 0644), 0);
    ASSERT_EQ(::chmod(Native("strict.dia").constData(), 0400), 0);
    for (const char* name : {"loose.dia", "strict.dia"})
        ASSERT_EQ(Kelvo({"backup", Path(name), "--port", sim.Pty()}).status, 0) << name;
    EXPECT_EQ(StatOf(Native("loose.dia").constData()).st_mode & 07777, 0600u);
    EXPECT_EQ(StatOf(Native("strict.dia").constData()).st_mode & 07777, 0400u);
    EXPECT_EQ(QFileInfo(Path("strict.dia")).size(), qint64(kDiaSize));

    // A name that is not UTF-8 is saved and read under its own bytes; the shell makes them.
    const Result raw = RunProgram(QStringLiteral("/bin/sh"),
                           {"-c", "\"$0\" backup \"$(printf 'n\\377\\376.dia')\" --port \"$1\" && "
                                  "\"$0\" show \"$(printf 'n\\377\\376.dia')\" System.MusicMaxVolume && "
                                  "\"$0\" show \"$(printf 'm\\377.dia')\"",
                            kKelvoctl, sim.Pty()},
                           dir.path());
    EXPECT_EQ(raw.status, 3) << raw.err.toStdString(); // the last one names no file
    EXPECT_TRUE(raw.out.startsWith(QLatin1String("System.MusicMaxVolume\t"))) << raw.out.toStdString();
    EXPECT_TRUE(raw.err.contains(QLatin1String("'m\\xFF.dia'"))) << raw.err.toStdString();
    const std::vector<std::string> names = Names(dir.path());
    EXPECT_NE(std::find(names.begin(), names.end(), std::string("n\xFF\xFE.dia")), names.end());
    // QTemporaryDir cannot name it to remove it.
    ::unlink((QFile::encodeName(dir.path()) + "/n\xFF\xFE.dia").constData());
}

TEST_F(DeviceLimits, AFrameLogThatCannotBeWrittenIsAnError)
{
    Sim sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    for (const QString& log : {QStringLiteral("/dev/full"), Path("no-such-folder/frames.log")}) {
        const Result r = Kelvo({"backup", Path("b.dia"), "--port", sim.Pty(), "--log-frames", log});
        EXPECT_EQ(r.status, 3) << log.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(Lines(r.err), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("frame log"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("b.dia"))) << "a backup whose log failed was kept";
    }
}

// ---- limits of set ---------------------------------------------------------------------

TEST_F(DeviceLimits, SetRefusesWhatNoControlOffersBeforeConnecting)
{
    // No processor there: anything that got as far as connecting would end with status 2.
    const QString nowhere = Path("no-such-port");
    struct Case {
        QStringList args;
        const char* names; // the limit the one line names
    };
    const std::vector<Case> cases = {
        {{"set", "EchoA.PreDelay=15"}, "in steps of 10"},
        {{"set", "Reverb.Time=49999"}, "in steps of 500"},
        {{"set", "System.MusicVolume=85"}, "0..84"},
        {{"set", "System.EffectVolume=199"}, "0..70, plus 128"}, // muted 71
        {{"set", "System.MicVolume=256"}, "0..84"},
        {{"set", "System.EffectMaxVolume=71"}, "0..70"},
        {{"set", "Mic1.Level=41"}, "0..40"},
        {{"set", "MusicL.DynEq[0].Gain=59"}, "60..180"},
        {{"set", "Outputs[0][0].Mix[0].Level=201"}, "0..200"},
        {{"set", "Nope=3"}, "unknown field 'Nope'"},
        {{"get", "System.Nope"}, "unknown field 'System.Nope'"},
        {{"store", "3", "Tab\there"}, "printable"},
        {{"store", "3", "Caf\u00e9"}, "printable"},
    };
    for (const Case& c : cases) {
        const Result r = Kelvo(QStringList(c.args) << "--port" << nowhere);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, 4) << what << ": " << r.err.toStdString();
        EXPECT_EQ(Lines(r.err), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.names))) << what << ": " << r.err.toStdString();
    }
}

TEST_F(DeviceLimits, HeaderVolumesStayUnderTheirMaximum)
{
    Sim sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    auto get = [&] {
        const Result r = Kelvo({"get", "System.MusicVolume", "System.MusicMaxVolume", "--port", sim.Pty()});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return r.out;
    };
    ASSERT_EQ(Kelvo({"set", "System.MusicMaxVolume=60", "System.MusicVolume=50", "--port", sim.Pty()}).status, 0);
    const QString before = get();
    EXPECT_TRUE(before.contains(QLatin1String("System.MusicVolume\t50\t"))) << before.toStdString();

    struct Case {
        QStringList edits;
        int status;
    };
    const std::vector<Case> cases = {
        {{"System.MusicVolume=61"}, 4},                              // above the processor's maximum
        {{"System.MusicVolume=189"}, 4},                             // the same, muted
        {{"System.MusicMaxVolume=40"}, 4},                           // would leave 50 above it
        {{"System.MusicMaxVolume=40", "System.MusicVolume=70"}, 4}, // above the new maximum
    };
    for (const Case& c : cases) {
        const Result r = Kelvo(QStringList{"set"} + c.edits + QStringList{"--port", sim.Pty()});
        EXPECT_EQ(r.status, c.status) << c.edits.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(Lines(r.err), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("System.MusicMaxVolume"))) << r.err.toStdString();
    }
    EXPECT_EQ(get(), before) << "a refused set changed the processor";

    // Lowering both together, and a muted volume at the maximum, are what the header allows.
    ASSERT_EQ(Kelvo({"set", "System.MusicMaxVolume=40", "System.MusicVolume=168", "--port", sim.Pty()}).status, 0);
    const QString after = get();
    EXPECT_TRUE(after.contains(QLatin1String("System.MusicVolume\t168\t40 muted"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QLatin1String("System.MusicMaxVolume\t40\t"))) << after.toStdString();
}

} // namespace
} // namespace kelvo
