#pragma once
// Runs the built kelvoctl and reads and writes the files it works on.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvo::test {

struct Result {
    int status = -1;
    QString err;
};

inline Result Kelvoctl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"), args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(150000)) {
        ADD_FAILURE() << "kelvoctl did not finish";
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline std::vector<std::uint8_t> ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

inline void WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

template <typename T>
bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace kelvo::test
