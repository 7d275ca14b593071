#include "serve/ControlServer.h"

#include <QPointer>
#include <QTcpSocket>

#include <deque>

#include "model/DeviceState.h"
#include "serve/FieldValues.h"
#include "serve/LineProtocol.h"

namespace kelvo::serve {

class ControlServer::Connection : public QObject {
public:
    Connection(ServiceHub& hub, Gate& gate, QTcpSocket* socket) : QObject(socket), hub_(hub), gate_(gate), socket_(socket)
    {
        who_.via = QStringLiteral("control");
        if (gate_.Open()) {
            who_.user = QStringLiteral("local");
            who_.role = Role::Installer;
        }
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::Read);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        connect(&hub_, &ServiceHub::fieldChanged, this, &Connection::OnField);
    }

private:
    void Read()
    {
        buffer_ += socket_->readAll();
        while (true) {
            const qsizetype end = buffer_.indexOf('\n');
            if (end < 0) {
                if (static_cast<std::size_t>(buffer_.size()) > kMaxControlLine) {
                    Say("err 413 line too long");
                    socket_->disconnectFromHost();
                    buffer_.clear();
                }
                return;
            }
            if (static_cast<std::size_t>(end) > kMaxControlLine) {
                Say("err 413 line too long");
                socket_->disconnectFromHost();
                buffer_.clear();
                return;
            }
            lines_.emplace_back(buffer_.constData(), static_cast<std::size_t>(end));
            buffer_.remove(0, end + 1);
            // A peer that sends faster than its commands complete is bounded too.
            if (lines_.size() > 64) {
                Say("err 429 too many commands waiting");
                socket_->disconnectFromHost();
                return;
            }
            Next();
        }
    }

    // One command at a time: a set waits for the processor before the next line is read.
    void Next()
    {
        while (!busy_ && !lines_.empty() && socket_) {
            const std::string line = std::move(lines_.front());
            lines_.pop_front();
            Run(ParseControlLine(line));
        }
    }

    void Say(const QString& line)
    {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
            return;
        if (socket_->bytesToWrite() > kMaxBacklog) {
            socket_->abort();
            return;
        }
        socket_->write(line.toUtf8() + '\n');
    }

    void Run(const ControlCommand& c)
    {
        switch (c.verb) {
        case ControlCommand::Bad:
            return Say(QStringLiteral("err 400 ") + QString::fromStdString(c.why));
        case ControlCommand::Quit:
            Say(QStringLiteral("ok bye"));
            socket_->disconnectFromHost();
            return;
        case ControlCommand::Auth:
            return Auth(QString::fromStdString(c.args[0]), QByteArray::fromStdString(c.args[1]));
        default:
            break;
        }
        if (who_.role == Role::None)
            return Say(QStringLiteral("err 401 sign in first: auth USER PIN"));
        switch (c.verb) {
        case ControlCommand::Get:
            return Get(QString::fromStdString(c.args[0]));
        case ControlCommand::Set:
        case ControlCommand::Recall:
            return Change(c);
        case ControlCommand::Watch:
            watching_ = true;
            prefix_ = c.args.empty() ? QString() : QString::fromStdString(c.args[0]);
            return Say(QStringLiteral("ok watching %1").arg(prefix_.isEmpty() ? QStringLiteral("everything") : prefix_));
        case ControlCommand::Unwatch:
            watching_ = false;
            return Say(QStringLiteral("ok"));
        default:
            return;
        }
    }

    void Auth(const QString& user, const QByteArray& pin)
    {
        Session s;
        Principal who{user.left(32), Role::None, who_.via};
        if (!ValidUserName(user)) {
            ServiceHub::Log(who, QStringLiteral("sign in"), 400, QStringLiteral("bad user name"));
            return Say(QStringLiteral("err 400 bad user name"));
        }
        switch (gate_.Check(user, pin, s)) {
        case SignIn::Locked:
            ServiceHub::Log(who, QStringLiteral("sign in"), 429, QStringLiteral("locked out"));
            return Say(QStringLiteral("err 429 too many wrong PINs: try again in a minute"));
        case SignIn::Wrong:
            ServiceHub::Log(who, QStringLiteral("sign in"), 401, QStringLiteral("wrong user or PIN"));
            return Say(QStringLiteral("err 401 wrong user or PIN"));
        case SignIn::Ok:
            break;
        }
        who_.user = s.user;
        who_.role = s.role;
        ServiceHub::Log(who_, QStringLiteral("sign in"), 200, {});
        Say(QStringLiteral("ok %1").arg(QString::fromLatin1(RoleName(s.role))));
    }

    void Get(const QString& path)
    {
        FieldRef f;
        std::string why;
        if (!FindField(path, f, why))
            return Say(QStringLiteral("err 404 ") + QString::fromStdString(why));
        DeviceState& st = hub_.State();
        std::lock_guard lock(st.ImageLock);
        int code = 0;
        const bool number = f.def->kind == FieldKind::Number && ReadCode(*f.def, RecordOf(st, f.block), code);
        Say(QStringLiteral("ok %1 %2 %3")
                .arg(path, number ? QString::number(code) : QStringLiteral("-"),
                     QString::fromStdString(FormatField(*f.def, RecordOf(st, f.block), false))));
    }

    void Change(const ControlCommand& c)
    {
        ClientRequest r;
        long long n = 0;
        if (c.verb == ControlCommand::Recall) {
            if (!ParseWholeNumber(c.args[0], n))
                return Say(QStringLiteral("err 400 recall takes a mode number"));
            r.kind = ClientRequest::Recall;
            r.mode = static_cast<int>(n);
        } else {
            FieldWrite w;
            w.path = QString::fromStdString(c.args[0]);
            std::string why;
            if (!FindField(w.path, w.ref, why))
                return Say(QStringLiteral("err 404 ") + QString::fromStdString(why));
            if (!ParseWholeNumber(c.args[1], w.code))
                return Say(QStringLiteral("err 400 set takes a whole code"));
            r.fields.push_back(w);
        }
        busy_ = true;
        QPointer<Connection> self(this);
        hub_.Submit(who_, r, [self, r](const Answer& a) {
            if (!self)
                return;
            self->busy_ = false;
            if (a.status != 200)
                self->Say(QStringLiteral("err %1 %2").arg(a.status).arg(a.message));
            else if (r.kind == ClientRequest::Recall)
                self->Say(QStringLiteral("ok recall %1").arg(r.mode));
            else
                for (const FieldEvent& e : a.fields)
                    self->Say(QStringLiteral("ok %1 %2 %3").arg(e.path).arg(e.code).arg(e.text));
            self->Next();
        });
    }

    void OnField(const FieldEvent& e)
    {
        if (watching_ && e.path.startsWith(prefix_))
            Say(QStringLiteral("= %1 %2 %3").arg(e.path).arg(e.code).arg(e.text));
    }

    ServiceHub& hub_;
    Gate& gate_;
    QPointer<QTcpSocket> socket_;
    Principal who_;
    QByteArray buffer_;
    std::deque<std::string> lines_;
    bool busy_ = false;
    bool watching_ = false;
    QString prefix_;
};

ControlServer::ControlServer(ServiceHub& hub, Gate& gate, QObject* parent) : QObject(parent), hub_(hub), gate_(gate)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection())
            new Connection(hub_, gate_, s);
    });
}

bool ControlServer::Listen(const QHostAddress& address, quint16 port, QString& error)
{
    if (server_.listen(address, port))
        return true;
    error = server_.errorString();
    return false;
}

} // namespace kelvo::serve
