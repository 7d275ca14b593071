#pragma once
// kelvo-serve as a process in front of kelvo-sim on a pty, and the clients the tests talk
// to it with: HTTP (Qt's network access), Qt's WebSocket client, plain TCP lines and nc.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <signal.h>

#include <functional>
#include <memory>

#include "cli/sim_process.h"

namespace kelvo::servetest {

// kelvo-sim on a pty, with what the robustness tests do to it: stop it (a processor that
// has gone silent), let it go on, make it vanish.
class Sim {
public:
    explicit Sim(const QStringList& args = {})
    {
        proc_.start(QStringLiteral(KELVO_BINARY_DIR "/src/sim/kelvo-sim"), args);
        QByteArray line;
        while (proc_.waitForStarted(10000) && !line.contains('\n') && proc_.waitForReadyRead(10000))
            line += proc_.readAllStandardOutput();
        if (!line.startsWith("PTY "))
            ADD_FAILURE() << "kelvo-sim said: " << line.toStdString();
        pty_ = QString::fromLatin1(line.mid(4)).trimmed();
    }
    ~Sim() { Vanish(); }
    const QString& Pty() const { return pty_; }
    void Signal(int sig) { ::kill(static_cast<pid_t>(proc_.processId()), sig); }
    // Ends the process: its pty disappears, as an unplugged adapter does.
    void Vanish()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        Signal(SIGCONT);
        proc_.kill();
        proc_.waitForFinished(5000);
    }

private:
    QProcess proc_;
    QString pty_;
};

inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "serve_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until done() holds or ms pass; the result of done().
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline const QString kServe = QStringLiteral(KELVO_BINARY_DIR "/src/serve/kelvo-serve");

class ServeProcess {
public:
    explicit ServeProcess(const QStringList& args)
    {
        App();
        proc_.start(kServe, args);
        if (!proc_.waitForStarted(10000)) {
            ADD_FAILURE() << "kelvo-serve did not start";
            return;
        }
        QByteArray out;
        WaitUntil([&] {
            out += proc_.readAllStandardOutput();
            return out.contains("HTTP ") && (!args.contains(QStringLiteral("--control")) || out.contains("CONTROL ")) &&
                   out.endsWith('\n');
        }, 15000);
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("HTTP "))
                http_ = QString::fromLatin1(line.mid(5));
            if (line.startsWith("CONTROL "))
                control_ = QString::fromLatin1(line.mid(8));
        }
        if (http_.isEmpty())
            ADD_FAILURE() << "kelvo-serve said: " << out.toStdString() << Err().toStdString();
    }
    ~ServeProcess() { Stop(); }
    void Stop()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(10000)) {
            ADD_FAILURE() << "kelvo-serve did not end on SIGTERM";
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    int ExitCode() const { return proc_.exitCode(); }
    QProcess& Process() { return proc_; }
    // Everything it wrote to stderr so far.
    QString Err()
    {
        err_ += QString::fromUtf8(proc_.readAllStandardError());
        return err_;
    }
    QString Base() const { return QStringLiteral("http://") + http_; }
    QString ControlHost() const { return control_.section(QLatin1Char(':'), 0, -2); }
    quint16 ControlPort() const { return static_cast<quint16>(control_.section(QLatin1Char(':'), -1).toUInt()); }
    quint16 HttpPort() const { return static_cast<quint16>(http_.section(QLatin1Char(':'), -1).toUInt()); }

private:
    QProcess proc_;
    QString http_;
    QString control_;
    QString err_;
};

struct HttpResult {
    int status = 0;
    QJsonObject json;
    QByteArray cookie;
};

inline HttpResult Http(const QByteArray& method, const QString& url, const QByteArray& body = {}, const QString& token = {})
{
    static QNetworkAccessManager* nam = new QNetworkAccessManager(&App());
    // Every request stands alone: a cookie goes only where a test sets one.
    nam->setCookieJar(new QNetworkCookieJar);
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    QNetworkReply* reply = nam->sendCustomRequest(request, method, body);
    WaitUntil([&] { return reply->isFinished(); }, 30000);
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.json = QJsonDocument::fromJson(reply->readAll()).object();
    r.cookie = reply->rawHeader("Set-Cookie");
    reply->deleteLater();
    return r;
}

// {"code":N} as a body.
inline QByteArray Code(int code) { return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson(QJsonDocument::Compact); }

// A WebSocket client that keeps every message it receives.
class EventsClient {
public:
    explicit EventsClient(const QString& url, const QString& token = {}, const QString& origin = {})
    {
        App();
        QNetworkRequest request{QUrl(url)};
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin.toLatin1());
        QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& m) {
            messages_.push_back(QJsonDocument::fromJson(m.toUtf8()).object());
        });
        QObject::connect(&ws_, &QWebSocket::disconnected, [this] {
            closed_ = true;
            closeCode_ = ws_.closeCode();
        });
        ws_.open(request);
    }
    bool WaitOpen() { return WaitUntil([this] { return ws_.state() == QAbstractSocket::ConnectedState || closed_; }) && !closed_; }
    // Waits for a message that matches, among those not yet passed by an earlier match.
    bool WaitFor(const std::function<bool(const QJsonObject&)>& match, int ms = 10000, QJsonObject* found = nullptr)
    {
        return WaitUntil([&] {
            for (; seen_ < messages_.size(); ++seen_)
                if (const QJsonObject& m = messages_[seen_]; match(m)) {
                    ++seen_;
                    if (found)
                        *found = m;
                    return true;
                }
            return false;
        }, ms);
    }
    void Send(const QJsonObject& o) { ws_.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))); }
    bool Closed() const { return closed_; }
    QWebSocketProtocol::CloseCode CloseCode() const { return closeCode_; }
    std::vector<QJsonObject>& Messages() { return messages_; }

private:
    QWebSocket ws_;
    std::vector<QJsonObject> messages_;
    std::size_t seen_ = 0;
    bool closed_ = false;
    QWebSocketProtocol::CloseCode closeCode_ = QWebSocketProtocol::CloseCodeNormal;
};

// A line-protocol client on a plain socket.
class LineClient {
public:
    LineClient(const QString& host, quint16 port)
    {
        App();
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            buffer_ += socket_.readAll();
            qsizetype end;
            while ((end = buffer_.indexOf('\n')) >= 0) {
                lines_ << QString::fromUtf8(buffer_.left(end));
                buffer_.remove(0, end + 1);
            }
        });
        socket_.connectToHost(host, port);
        WaitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    void Send(const QString& line) { socket_.write(line.toUtf8() + '\n'); }
    // Waits for the next line that starts with prefix and returns it (empty on time-out).
    QString Expect(const QString& prefix, int ms = 10000)
    {
        QString got;
        WaitUntil([&] {
            for (qsizetype i = 0; i < lines_.size(); ++i)
                if (lines_[i].startsWith(prefix)) {
                    got = lines_[i];
                    lines_ = lines_.mid(i + 1);
                    return true;
                }
            return false;
        }, ms);
        return got;
    }
    QTcpSocket& Socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
    QStringList lines_;
};

// What kelvoctl reads back from the simulator for a field: its code, -1 when it failed.
inline int SimCode(const QString& pty, const QString& field)
{
    const clitest::Result r = clitest::RunProcess(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"),
                                                  {QStringLiteral("get"), field, QStringLiteral("--port"), pty});
    if (r.status != 0) {
        ADD_FAILURE() << "kelvoctl get: " << r.err.toStdString();
        return -1;
    }
    return r.out.section(QLatin1Char('\t'), 1, 1).toInt();
}

// A user added with --add-user; true when it worked.
inline bool AddUser(const QString& file, const QString& name, const QString& role, const QByteArray& pin)
{
    QProcess p;
    p.start(kServe, {QStringLiteral("--access"), file, QStringLiteral("--add-user"), name, QStringLiteral("--role"), role});
    p.waitForStarted(10000);
    p.write(pin + '\n');
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace kelvo::servetest
