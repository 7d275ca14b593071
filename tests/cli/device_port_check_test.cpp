// kelvoctl ports --check against real pseudo-terminals: answered, silent and refusing
// simulators, a vanished path, a port held by another program, a port this user may not
// open. Tests run as root, so the cases about another user's rights run kelvoctl as
// nobody; the failure lines of the other commands say the same as the check.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kelvo {
namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

const QString kKelvoctl = QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl");

// As root the command runs as nobody, whom a root-owned 0600 port and an exclusive lock
// keep out; an ordinary user is kept out by them already.
Result Kelvoctl(const QStringList& args, bool otherUser = false)
{
    QProcess p;
    if (otherUser && ::geteuid() == 0)
        p.start(QStringLiteral("setpriv"), QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", kKelvoctl} + args);
    else
        p.start(kKelvoctl, args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        ADD_FAILURE() << "kelvoctl did not finish: " << p.errorString().toStdString();
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class Sim {
public:
    explicit Sim(const QStringList& args = {})
    {
        proc_.start(QStringLiteral(KELVO_BINARY_DIR "/src/sim/kelvo-sim"), args);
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
        if (!proc_.waitForFinished(5000))
            proc_.kill();
        proc_.waitForFinished(5000);
    }
    const QString& Pty() const { return pty_; }

private:
    QProcess proc_;
    QString pty_;
};

// A pseudo-terminal nobody serves, held open by this process.
class BarePty {
public:
    BarePty()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty failed";
        path_ = QString::fromLocal8Bit(name);
    }
    ~BarePty()
    {
        ::close(slave_);
        ::close(master_);
    }
    const QString& Path() const { return path_; }
    int Slave() const { return slave_; }

private:
    int master_ = -1, slave_ = -1;
    QString path_;
};

// The columns of the one line of a single check.
QStringList Columns(const Result& r)
{
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    return lines.size() == 1 ? lines[0].split('\t') : QStringList{};
}

TEST(PortCheck, EachCandidateSaysWhatBecameOfItAndTheFix)
{
    struct Case {
        const char* name;
        QString port;
        bool otherUser;
        const char* outcome;
        const char* says; // the fix starts so
        int status;
        const char* line; // and a device command's failure line says this before the fix
    };
    Sim answering;
    Sim silent({"--silent"});
    Sim refusing({"--refuse", "127"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    BarePty denied;
    ASSERT_EQ(::chmod(denied.Path().toLocal8Bit().constData(), ::geteuid() == 0 ? 0600 : 0000), 0);

    // Held by another program the way terminal programs hold a port: its lock file.
    BarePty locked;
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    const QString lockFile = QStringLiteral("/var/lock/LCK..") + locked.Path().mid(5).replace('/', '_');
    {
        QFile f(lockFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << "cannot write " << lockFile.toStdString();
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        f.write(QStringLiteral("%1\nsleep\n%2\n").arg(holder.processId()).arg(QString::fromLocal8Bit(host)).toUtf8());
    }
    // Opened exclusively by another process: only root gets past that.
    BarePty exclusive;
    ASSERT_EQ(::chmod(exclusive.Path().toLocal8Bit().constData(), 0666), 0);
    ASSERT_EQ(::ioctl(exclusive.Slave(), TIOCEXCL), 0);

    const std::vector<Case> cases = {
        {"answering", answering.Pty(), false, "answered", "-", 0, ""},
        {"silent", silent.Pty(), false, "silent", "check that the processor is on", 2, "no answer"},
        {"refusing", refusing.Pty(), false, "refused", "switch the processor off and on", 2, "refused the store-permission query (code 127) (status 1)"},
        {"vanished", dir.filePath("ttyUSB-gone"), false, "absent", "plug the processor in", 2, ": not present"},
        {"denied", denied.Path(), true, "permission",
         "add yourself to the dialout group: sudo usermod -aG dialout $USER, then log in again", 2, ": permission denied"},
        {"lock file", locked.Path(), false, "busy", "close the program that holds it", 2, ": in use by another program"},
        {"exclusive", exclusive.Path(), true, "busy", "close the program that holds it", 2, ": in use by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Kelvoctl({"ports", "--check", "--port", c.port}, c.otherUser);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        const QStringList cols = Columns(r);
        ASSERT_EQ(cols.size(), 5) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(cols[0], c.port);
        EXPECT_EQ(cols[1], QStringLiteral("COM"));
        EXPECT_EQ(cols[3], QLatin1String(c.outcome));
        EXPECT_TRUE(cols[4].startsWith(QLatin1String(c.says))) << cols[4].toStdString();
        if (c.status == 0)
            continue;
        // A device command on the same port fails with the same outcome and fix.
        const Result get = Kelvoctl({"get", "System.MusicVolume", "--port", c.port}, c.otherUser);
        EXPECT_EQ(get.status, 2);
        const QStringList lines = get.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << get.err.toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(c.line))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Fix: ") + cols[4])) << lines[0].toStdString();
    }
    // The lock file names the program holding the port.
    const Result r = Kelvoctl({"ports", "--check", "--port", locked.Path()});
    EXPECT_TRUE(r.out.contains(QStringLiteral("holds it: sleep (pid %1)").arg(holder.processId()))) << r.out.toStdString();
    QFile::remove(lockFile);
    holder.kill();
    holder.waitForFinished();
}

TEST(PortCheck, WithoutCheckThePortOptionsAreRefused)
{
    const Result r = Kelvoctl({"ports", "--port", "/dev/ttyS0"});
    EXPECT_EQ(r.status, 1);
}

} // namespace
} // namespace kelvo
