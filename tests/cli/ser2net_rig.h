#pragma once
// Simulated rooms behind the real ser2net: kelvo-sim processes on ptys, and one ser2net,
// started in the foreground on 127.0.0.1 with a generated YAML config, one TCP port per
// room, raw or telnet with RFC 2217. Everything started here is stopped here. Free of
// GoogleTest, so the fleet benchmark uses it too.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace kelvo::nettest {

inline QString SimBinary() { return QStringLiteral(KELVO_BINARY_DIR "/src/sim/kelvo-sim"); }
inline QString KelvoctlBinary() { return QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"); }
inline QString Ser2netBinary()
{
    QString p = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return p;
}

// A loopback port nothing listens on right now.
inline quint16 FreeTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// kelvo-sim on a pty for the life of the object.
class Sim {
public:
    explicit Sim(const QStringList& args = {})
    {
        proc_.start(SimBinary(), args);
        if (!proc_.waitForStarted(10000)) {
            error_ = QStringLiteral("kelvo-sim did not start");
            return;
        }
        QByteArray line;
        while (!line.contains('\n') && proc_.waitForReadyRead(10000))
            line += proc_.readAllStandardOutput();
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("PTY ")))
            pty_ = text.mid(4);
        else
            error_ = QStringLiteral("kelvo-sim said: ") + text + QString::fromUtf8(proc_.readAllStandardError());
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
    const QString& Error() const { return error_; }

private:
    QProcess proc_;
    QString pty_;
    QString error_;
};

// True while something listens on 127.0.0.1:port (read from the kernel's table, so no
// connection is made that ser2net would answer by opening the serial device).
inline bool Listening(quint16 port)
{
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray hex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() > 3 && cols[1].endsWith(":" + hex) && cols[3] == "0A")
                return true;
        }
    }
    return false;
}

class Ser2net {
public:
    enum class Mode { Raw, Rfc2217 };
    struct Access {
        QString device;
        Mode mode;
        quint16 port = 0;
        QString Url() const
        {
            return QStringLiteral("%1://127.0.0.1:%2").arg(mode == Mode::Raw ? "tcp" : "rfc2217").arg(port);
        }
    };

    // dir holds the config; every access gets a free port.
    Ser2net(const QString& dir, std::vector<Access> accesses) : accesses_(std::move(accesses))
    {
        QString yaml = QStringLiteral("%YAML 1.1\n---\n");
        int n = 0;
        for (Access& a : accesses_) {
            a.port = FreeTcpPort();
            yaml += QStringLiteral("connection: &room%1\n"
                                   "  accepter: %2tcp,127.0.0.1,%3\n"
                                   "  connector: serialdev,%4,115200n81,local\n")
                        .arg(n++)
                        .arg(a.mode == Mode::Raw ? "" : "telnet(rfc2217),")
                        .arg(a.port)
                        .arg(a.device);
        }
        config_ = QDir(dir).filePath(QStringLiteral("ser2net.yaml"));
        QFile f(config_);
        if (!f.open(QIODevice::WriteOnly) || f.write(yaml.toUtf8()) < 0) {
            error_ = QStringLiteral("cannot write ") + config_;
            return;
        }
        f.close();
        Start();
    }
    ~Ser2net() { Stop(); }

    // In the foreground (-n), without UUCP lock files (-u), with our config only.
    void Start()
    {
        const QString exe = Ser2netBinary();
        if (exe.isEmpty()) {
            error_ = QStringLiteral("ser2net is not installed (scripts/setup.sh installs it)");
            return;
        }
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        proc_->start(exe, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config_});
        if (!proc_->waitForStarted(10000)) {
            error_ = QStringLiteral("ser2net did not start: ") + proc_->errorString();
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            bool all = true;
            for (const Access& a : accesses_)
                all = all && Listening(a.port);
            if (all)
                return;
            if (proc_->state() != QProcess::Running || std::chrono::steady_clock::now() > deadline) {
                error_ = QStringLiteral("ser2net did not listen: ") + QString::fromUtf8(proc_->readAll());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Stop()
    {
        if (!proc_)
            return;
        proc_->terminate();
        if (!proc_->waitForFinished(5000)) {
            proc_->kill();
            proc_->waitForFinished(5000);
        }
        proc_.reset();
    }

    const std::vector<Access>& Accesses() const { return accesses_; }
    QString Url(std::size_t i) const { return accesses_.at(i).Url(); }
    const QString& Error() const { return error_; }

private:
    std::vector<Access> accesses_;
    QString config_;
    std::unique_ptr<QProcess> proc_;
    QString error_;
};

} // namespace kelvo::nettest
