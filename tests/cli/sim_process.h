#pragma once
// The built kelvoctl and kelvo-sim as processes, and preset files on disk, for the
// compare and sheet tests.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kelvo::clitest {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

inline Result RunProcess(const QString& exe, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(exe, args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << exe.toStdString() << " did not finish: " << p.errorString().toStdString();
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2; // -2: crashed
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline Result Kelvoctl(const QStringList& args) { return RunProcess(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"), args); }

// kelvo-sim serving for the life of the object: on a pty, or where there are none
// (Windows) on a loopback TCP port. Pty() is what kelvoctl's --port takes either way.
class SimProcess {
public:
    explicit SimProcess(const QStringList& args = {})
    {
#if defined(_WIN32) || defined(KELVO_TEST_SIM_OVER_TCP)
        const QStringList serve{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")};
        const QLatin1String said("TCP "), scheme("tcp://");
#else
        const QStringList serve;
        const QLatin1String said("PTY "), scheme("");
#endif
        proc_.start(QStringLiteral(KELVO_BINARY_DIR "/src/sim/kelvo-sim"), serve + args);
        if (!proc_.waitForStarted(10000)) {
            ADD_FAILURE() << "kelvo-sim did not start";
            return;
        }
        QByteArray line;
        while (!line.contains('\n') && proc_.waitForReadyRead(10000))
            line += proc_.readAllStandardOutput();
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.startsWith(said))
            ADD_FAILURE() << "kelvo-sim said: " << text.toStdString() << proc_.readAllStandardError().toStdString();
        else
            pty_ = scheme + text.mid(said.size());
    }
    ~SimProcess()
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

inline void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

inline QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first column of diff lines.
inline QStringList DiffFields(const QString& out)
{
    QStringList names;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        names << line.section('\t', 0, 0);
    return names;
}

} // namespace kelvo::clitest
