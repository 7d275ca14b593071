// kelvoctl through the real ser2net, raw and telnet/RFC 2217, against kelvo-sim on ptys:
// the same frames and files as over a pty of its own, a server that goes away, a port
// nothing listens on, and a fleet of rooms with failures among them.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "cli/ser2net_rig.h"

namespace kelvo {
namespace {

using nettest::Ser2net;
using nettest::Sim;

struct Result {
    int status = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Several kelvoctl runs at once, so rooms that each take the protocol's own time (a bank
// read waits a second after every mode) do not add up.
std::vector<Result> RunAll(const std::vector<QStringList>& runs, int timeoutMs = 120000)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer clock;
    clock.start();
    for (const QStringList& args : runs) {
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->start(nettest::KelvoctlBinary(), args);
    }
    std::vector<Result> results;
    for (auto& p : procs) {
        Result r;
        if (!p->waitForStarted(10000) || !p->waitForFinished(timeoutMs)) {
            ADD_FAILURE() << "kelvoctl did not finish: " << p->errorString().toStdString();
            p->kill();
            p->waitForFinished(5000);
        } else {
            r.status = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
        }
        r.ms = clock.elapsed();
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err = QString::fromUtf8(p->readAllStandardError());
        results.push_back(r);
    }
    return results;
}

Result Kelvoctl(const QStringList& args) { return RunAll({args}).front(); }

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The frame log without its time column: direction and bytes, line by line.
QStringList Frames(const QString& path)
{
    QStringList out;
    for (const QString& line : QString::fromUtf8(ReadAll(path)).split('\n', Qt::SkipEmptyParts))
        out << line.section(' ', 1, -1, QString::SectionSkipEmpty);
    return out;
}

class NetLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (nettest::Ser2netBinary().isEmpty())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(dir_.isValid());
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

struct Step {
    const char* name;
    QStringList args; // %1 in an argument: the link's name
    const char* file; // written by the step, compared across links
};

// Three processors alike: one on its own pty, one behind ser2net raw, one behind ser2net
// with RFC 2217. Every step runs on all three at once; frames and files must not differ.
class SameOnEveryLink : public NetLinkTest {
protected:
    void RunSteps(const std::vector<Step>& steps)
    {
        Sim direct, raw, telnet;
        ASSERT_TRUE(direct.Error().isEmpty() && raw.Error().isEmpty() && telnet.Error().isEmpty()) << raw.Error().toStdString();
        Ser2net server(dir_.path(), {{raw.Pty(), Ser2net::Mode::Raw}, {telnet.Pty(), Ser2net::Mode::Rfc2217}});
        ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
        const std::array<QString, 3> ports = {direct.Pty(), server.Url(0), server.Url(1)};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            std::vector<QStringList> runs;
            for (std::size_t i = 0; i < 3; ++i) {
                QStringList a;
                for (const QString& arg : step.args)
                    a << (arg.contains(QLatin1String("%1")) ? Path(arg.arg(names[i])) : arg);
                a << QStringLiteral("--port") << ports[i] << QStringLiteral("--log-frames")
                  << Path(QStringLiteral("%1-%2.log").arg(names[i], step.name));
                runs.push_back(a);
            }
            const std::vector<Result> r = RunAll(runs);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(r[i].status, 0) << names[i].toStdString() << ": " << r[i].err.toStdString();
                // No warning either: the server confirmed the line settings.
                EXPECT_EQ(r[i].err, QString()) << names[i].toStdString();
            }
            EXPECT_EQ(r[1].out, r[0].out);
            EXPECT_EQ(r[2].out, r[0].out);
            const QStringList pty = Frames(Path(QStringLiteral("pty-%1.log").arg(step.name)));
            ASSERT_GT(pty.size(), 40);
            EXPECT_EQ(Frames(Path(QStringLiteral("raw-%1.log").arg(step.name))), pty);
            EXPECT_EQ(Frames(Path(QStringLiteral("rfc2217-%1.log").arg(step.name))), pty);
            if (step.file) {
                const QByteArray want = ReadAll(Path(QString::fromLatin1(step.file).arg(names[0])));
                ASSERT_FALSE(want.isEmpty());
                EXPECT_EQ(ReadAll(Path(QString::fromLatin1(step.file).arg(names[1]))), want);
                EXPECT_EQ(ReadAll(Path(QString::fromLatin1(step.file).arg(names[2]))), want);
            }
        }
    }
    const std::array<QString, 3> names = {QStringLiteral("pty"), QStringLiteral("raw"), QStringLiteral("rfc2217")};
};

TEST_F(SameOnEveryLink, ReadBackBackupSetAndRestore)
{
    RunSteps({
        {"backup", {QStringLiteral("backup"), QStringLiteral("%1.dia")}, "%1.dia"},
        {"get", {QStringLiteral("get"), QStringLiteral("MusicL.Eq[0]"), QStringLiteral("System.MusicVolume")}, nullptr},
        {"set", {QStringLiteral("set"), QStringLiteral("MusicL.Eq[0].Gain=100"), QStringLiteral("Mic1.Eq[2].Freq=200")}, nullptr},
        {"after-set", {QStringLiteral("backup"), QStringLiteral("%1-set.dia")}, "%1-set.dia"},
        {"restore", {QStringLiteral("restore"), QStringLiteral("%1.dia")}, nullptr},
        {"after-restore", {QStringLiteral("backup"), QStringLiteral("%1-restored.dia")}, "%1-restored.dia"},
    });
    // The set reached the processors, and the restore undid it.
    EXPECT_NE(ReadAll(Path(QStringLiteral("raw-set.dia"))), ReadAll(Path(QStringLiteral("raw.dia"))));
    const Result undone = Kelvoctl({QStringLiteral("diff"), Path(QStringLiteral("rfc2217.dia")), Path(QStringLiteral("rfc2217-restored.dia"))});
    EXPECT_EQ(undone.status, 0);
    EXPECT_FALSE(undone.out.contains(QLatin1String("MusicL.Eq[0].Gain"))) << undone.out.toStdString();
    EXPECT_FALSE(undone.out.contains(QLatin1String("Mic1.Eq[2].Freq"))) << undone.out.toStdString();
}

// Over 20 s: the bank read waits the protocol's second after each of the 21 modes.
TEST_F(SameOnEveryLink, BankBackup)
{
    RunSteps({{"bank", {QStringLiteral("backup"), QStringLiteral("--bank"), QStringLiteral("%1.dat")}, "%1.dat"}});
}

// ser2net stops while the stored modes come in: the link says the connection closed, and
// the bank file that was there stays as it was.
TEST_F(NetLinkTest, ServerStoppedMidTransferKeepsTheOldFile)
{
    Sim sim;
    ASSERT_TRUE(sim.Error().isEmpty()) << sim.Error().toStdString();
    for (Ser2net::Mode mode : {Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217}) {
        SCOPED_TRACE(mode == Ser2net::Mode::Raw ? "raw" : "rfc2217");
        Ser2net server(dir_.path(), {{sim.Pty(), mode}});
        ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
        const QString file = Path(QStringLiteral("old.dat"));
        const QByteArray old(57019, '\x5a');
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        const QString log = Path(QStringLiteral("vanish.log"));
        QFile::remove(log);
        QProcess p;
        p.start(nettest::KelvoctlBinary(), {QStringLiteral("backup"), QStringLiteral("--bank"), file, QStringLiteral("--port"),
                                            server.Url(0), QStringLiteral("--log-frames"), log});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Stopped once the stored modes are being read: past the read-back's 50 lines.
        QElapsedTimer wait;
        wait.start();
        while (Frames(log).size() < 56 && wait.elapsed() < 20000 && p.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        server.Stop();
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("connection closed"))) << err.toStdString();
        EXPECT_TRUE(err.contains(server.Url(0))) << err.toStdString();
        EXPECT_EQ(ReadAll(file), old);
        EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("old.dat*")}, QDir::Files), QStringList{QStringLiteral("old.dat")});
    }
}

// A listener whose queue is full: the kernel drops further connection attempts, so a
// connect hangs as on an unplugged server.
class FullListener {
public:
    FullListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 0) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Fill the queue: connects that complete without anyone accepting them.
        for (int i = 0; i < 4; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~FullListener()
    {
        for (int c : fillers_)
            close(c);
        if (fd_ >= 0)
            close(fd_);
    }
    quint16 Port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(NetLinkTest, ConnectFailuresEndWithinTheTimeLimitAndSayWhy)
{
    const quint16 closed = nettest::FreeTcpPort();
    const Result refused = Kelvoctl({QStringLiteral("get"), QStringLiteral("System.MusicVolume"), QStringLiteral("--port"),
                                QStringLiteral("tcp://127.0.0.1:%1").arg(closed)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("cannot connect to network port"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << refused.err.toStdString();
    EXPECT_LT(refused.ms, 3000);

    // IPv6 in brackets reaches the loopback too (and is refused there just the same).
    const Result v6 = Kelvoctl({QStringLiteral("get"), QStringLiteral("System.MusicVolume"), QStringLiteral("--port"),
                           QStringLiteral("rfc2217://[::1]:%1").arg(closed)});
    EXPECT_EQ(v6.status, 2);
    EXPECT_TRUE(v6.err.contains(QLatin1String("cannot connect to network port 'rfc2217://[::1]:"))) << v6.err.toStdString();

    FullListener full;
    ASSERT_NE(full.Port(), 0);
    const Result hung = Kelvoctl({QStringLiteral("backup"), Path(QStringLiteral("x.dia")), QStringLiteral("--port"),
                             QStringLiteral("tcp://127.0.0.1:%1").arg(full.Port())});
    EXPECT_EQ(hung.status, 2);
    EXPECT_TRUE(hung.err.contains(QLatin1String("no connection within 3 s"))) << hung.err.toStdString();
    EXPECT_GE(hung.ms, 2500);
    EXPECT_LT(hung.ms, 6000);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.dia"))));

    const Result bad = Kelvoctl({QStringLiteral("get"), QStringLiteral("System.MusicVolume"), QStringLiteral("--port"),
                            QStringLiteral("tcp://127.0.0.1/x:4001")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("is no network port"))) << bad.err.toStdString();
}

// Eight rooms: six answer (four behind ser2net, raw and RFC 2217, two on ptys), one is
// silent, one has no server at all.
TEST_F(NetLinkTest, FleetOfEightWithASilentAndAnAbsentRoom)
{
    std::vector<std::unique_ptr<Sim>> sims;
    for (int i = 0; i < 6; ++i)
        sims.push_back(std::make_unique<Sim>());
    sims.push_back(std::make_unique<Sim>(QStringList{QStringLiteral("--silent")}));
    for (const auto& s : sims)
        ASSERT_TRUE(s->Error().isEmpty()) << s->Error().toStdString();
    Ser2net server(dir_.path(), {{sims[0]->Pty(), Ser2net::Mode::Raw},
                                 {sims[1]->Pty(), Ser2net::Mode::Raw},
                                 {sims[2]->Pty(), Ser2net::Mode::Rfc2217},
                                 {sims[3]->Pty(), Ser2net::Mode::Rfc2217},
                                 {sims[6]->Pty(), Ser2net::Mode::Raw}});
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    const QString rooms = Path(QStringLiteral("rooms.txt"));
    {
        QFile f(rooms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("# the venue\n"
                               "room1 %1\nroom2 %2   # rack 2\nroom3 %3\nroom4 %4\n\n"
                               "bar %5\nlobby %6\nsilent %7\nabsent tcp://127.0.0.1:%8\n")
                    .arg(server.Url(0), server.Url(1), server.Url(2), server.Url(3), sims[4]->Pty(), sims[5]->Pty(),
                         server.Url(4))
                    .arg(nettest::FreeTcpPort())
                    .toUtf8());
    }
    const QString out = Path(QStringLiteral("backups"));
    const Result r = Kelvoctl({QStringLiteral("fleet"), rooms, QStringLiteral("backup"), out});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    const QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"bar.dia", "lobby.dia", "room1.dia", "room2.dia", "room3.dia", "room4.dia"}));
    for (const QString& f : files)
        EXPECT_EQ(ReadAll(QDir(out).filePath(f)).size(), 2778) << f.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("2 of 8 room(s) failed: silent, absent"))) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("room1\tok\tanswered\tsaved "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[6].startsWith(QLatin1String("silent\tfailed\tsilent\tno answer"))) << lines[6].toStdString();
    EXPECT_TRUE(lines[7].startsWith(QLatin1String("absent\tfailed\trefused\tcannot connect"))) << lines[7].toStdString();
    EXPECT_EQ(lines[8], QStringLiteral("fleet backup: 6 of 8 room(s) ok; failed: silent, absent"));

    // Each room against its own backup: the same; as JSON, one object a room and a summary.
    const Result d = Kelvoctl({QStringLiteral("fleet"), rooms, QStringLiteral("diff"), out, QStringLiteral("--json"),
                          QStringLiteral("--jobs"), QStringLiteral("3")});
    EXPECT_EQ(d.status, 2);
    const QStringList objects = d.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(objects.size(), 9) << d.out.toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(objects.last().toUtf8()).object()["summary"].toObject();
    EXPECT_EQ(summary["outcomes"].toObject(), (QJsonObject{{"answered", 6}, {"failed", 2}})) << "no backup to compare with";
    int same = 0;
    for (const QString& o : objects.mid(0, 8)) {
        const QJsonObject j = QJsonDocument::fromJson(o.toUtf8()).object();
        ASSERT_FALSE(j.isEmpty()) << o.toStdString();
        if (j[QStringLiteral("ok")].toBool()) {
            EXPECT_EQ(j[QStringLiteral("differences")].toInt(-1), 0) << o.toStdString();
            ++same;
        } else {
            EXPECT_TRUE(j[QStringLiteral("room")] == QStringLiteral("silent") || j[QStringLiteral("room")] == QStringLiteral("absent"));
            EXPECT_FALSE(j[QStringLiteral("error")].toString().isEmpty());
        }
    }
    EXPECT_EQ(same, 6);

    // Each room's port checked: the six answer, the silent and the absent room say why.
    const Result check = Kelvoctl({QStringLiteral("fleet"), rooms, QStringLiteral("ports"), QStringLiteral("--check")});
    EXPECT_EQ(check.status, 2) << check.err.toStdString();
    const QStringList rows = check.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 9) << check.out.toStdString();
    for (int i : {0, 1, 2, 3, 4, 5})
        EXPECT_TRUE(rows[i].contains(QLatin1String("\tok\t")) && rows[i].contains(QLatin1String("answered")))
            << rows[i].toStdString();
    EXPECT_TRUE(rows[6].startsWith(QLatin1String("silent\tfailed\t")) && rows[6].contains(QLatin1String("\tsilent\t")))
        << rows[6].toStdString();
    EXPECT_TRUE(rows[7].startsWith(QLatin1String("absent\tfailed\t"))) << rows[7].toStdString();
    EXPECT_EQ(rows[8], QStringLiteral("fleet ports: 6 of 8 room(s) ok; failed: silent, absent"));
}

// A rooms file that would write outside the folder, or twice to one file, runs nothing.
TEST_F(NetLinkTest, FleetRefusesUnsafeRoomsFiles)
{
    struct Case {
        const char* name;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"path", "room1 /dev/null\n../etc /dev/null\n", ":2: a room name"},
        {"slash", "a/b /dev/null\n", ":1: a room name"},
        {"hidden", ".room /dev/null\n", ":1: a room name"},
        {"twice", "Room1 /dev/null\nroom1 /dev/null\n", "also on line 1"},
        {"no port", "room1\n", "has no port"},
        {"device", "nul /dev/null\n", "device name"},
        {"empty", "# nothing\n\n", "no rooms"},
        {"extra word", "room1 /dev/null\nroom2 /dev/null fast\n", ":2: 'fast' follows the port"},
        {"group name", "[floor/2]\nroom1 /dev/null\n", ":1: a group name"},
        {"groups only", "[floor2]\n", "no rooms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rooms = Path(QStringLiteral("rooms.txt"));
        QFile f(rooms);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const Result r = Kelvoctl({QStringLiteral("fleet"), rooms, QStringLiteral("backup"), Path(QStringLiteral("out"))});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(QDir(Path(QStringLiteral("out"))).isEmpty());
    }
    const Result missing = Kelvoctl({QStringLiteral("fleet"), Path(QStringLiteral("none.txt")), QStringLiteral("get"),
                                QStringLiteral("System.MusicVolume")});
    EXPECT_EQ(missing.status, 3);
}

} // namespace
} // namespace kelvo
