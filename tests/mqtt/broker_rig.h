#pragma once
// Debian's mosquitto broker on a free loopback port for the life of the object, and its
// own mosquitto_sub / mosquitto_pub as the outside clients.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <thread>

#include "cli/ser2net_rig.h"

namespace kelvo::mqtttest {

inline QString Tool(const char* name)
{
    QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return p;
}

class Broker {
public:
    explicit Broker(const QString& dir) : port_(nettest::FreeTcpPort()), config_(QDir(dir).filePath(QStringLiteral("mosquitto.conf")))
    {
        QFile f(config_);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n").arg(port_).toUtf8());
    }
    ~Broker() { Stop(); }

    // True once the broker listens.
    bool Start()
    {
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        proc_->start(Tool("mosquitto"), {QStringLiteral("-c"), config_});
        if (!proc_->waitForStarted(10000))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!nettest::Listening(port_)) {
            if (proc_->state() != QProcess::Running || std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "mosquitto did not listen: " << proc_->readAll().toStdString();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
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
    int Port() const { return port_; }

    QStringList CommonArgs() const { return {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_)}; }

    // mosquitto_sub -v: "topic payload" lines, count messages or what came in seconds.
    QStringList Subscribe(const QString& filter, int count, int seconds, bool retainedOnly = false) const
    {
        QProcess sub;
        QStringList args = CommonArgs();
        args << QStringLiteral("-v") << QStringLiteral("-t") << filter << QStringLiteral("-C") << QString::number(count)
             << QStringLiteral("-W") << QString::number(seconds);
        if (retainedOnly)
            args << QStringLiteral("--retained-only");
        sub.start(Tool("mosquitto_sub"), args);
        sub.waitForFinished((seconds + 10) * 1000);
        return QString::fromUtf8(sub.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits for count messages on filter to reach the broker, then reads them as a client
    // that comes later does: only what the broker kept (retained).
    QStringList Retained(const QString& filter, int count) const
    {
        Subscribe(filter, count, 30);
        return Subscribe(filter, count, 10, true);
    }

    bool Publish(const QString& topic, const QByteArray& payload) const
    {
        QProcess pub;
        QStringList args = CommonArgs();
        args << QStringLiteral("-q") << QStringLiteral("1") << QStringLiteral("-t") << topic << QStringLiteral("-m")
             << QString::fromUtf8(payload);
        pub.start(Tool("mosquitto_pub"), args);
        return pub.waitForFinished(10000) && pub.exitCode() == 0;
    }

private:
    int port_;
    QString config_;
    std::unique_ptr<QProcess> proc_;
};

} // namespace kelvo::mqtttest
