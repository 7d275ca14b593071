#include "serve/EventsHub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

#include "serve/HttpApi.h"

namespace kelvo::serve {

namespace {

QByteArray Json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray FieldMessage(const FieldEvent& e)
{
    return Json({{QStringLiteral("type"), QStringLiteral("field")},
                 {QStringLiteral("path"), e.path},
                 {QStringLiteral("code"), e.code},
                 {QStringLiteral("text"), e.text},
                 {QStringLiteral("by"), e.by}});
}

QByteArray LinkMessage(const LinkEvent& e)
{
    return Json({{QStringLiteral("type"), QStringLiteral("link")},
                 {QStringLiteral("state"), e.state},
                 {QStringLiteral("online"), e.state == QLatin1String("online")},
                 {QStringLiteral("outcome"), e.outcome},
                 {QStringLiteral("port"), e.port}});
}

} // namespace

bool SameOrigin(const QString& origin, const QUrl& requestUrl, bool secure)
{
    if (origin.isEmpty())
        return true;
    const QUrl o(origin);
    const QString scheme = secure ? QStringLiteral("https") : QStringLiteral("http");
    const int defaultPort = secure ? 443 : 80;
    // The request URL is built from the Host header; its port is absent for the default one.
    return o.scheme() == scheme && o.host().compare(requestUrl.host(), Qt::CaseInsensitive) == 0 &&
           o.port(defaultPort) == requestUrl.port(defaultPort) && (o.path().isEmpty() || o.path() == QLatin1String("/"));
}

class EventsHub::Client : public QObject {
public:
    Client(EventsHub& owner, QWebSocket* socket) : owner_(owner), socket_(socket)
    {
        socket_->setParent(this);
        connect(socket_, &QWebSocket::bytesWritten, this, [this](qint64 n) { backlog_ = std::max<qint64>(0, backlog_ - n); });
        connect(socket_, &QWebSocket::disconnected, this, &QObject::deleteLater);
        connect(socket_, &QWebSocket::textMessageReceived, this, &Client::OnMessage);
        socket_->setMaxAllowedIncomingMessageSize(16 * 1024);
        socket_->setMaxAllowedIncomingFrameSize(16 * 1024);
    }
    ~Client() override { std::erase(owner_.clients_, this); }

    bool Authed() const { return who_.role != Role::None; }
    bool Meters() const { return meters_; }

    void Begin()
    {
        const QNetworkRequest r = socket_->request();
        if (Authenticate(owner_.gate_, r.rawHeader("Authorization"), r.rawHeader("Cookie"), QStringLiteral("api"), who_))
            return Welcome();
        // A browser cannot set headers on an upgrade: its token may come as the first message.
        QTimer::singleShot(kAuthWaitMs, this, [this] {
            if (!Authed())
                Refuse(QStringLiteral("sign in first"));
        });
    }

    void Send(const QByteArray& message)
    {
        if (!Authed())
            return;
        if (backlog_ > kMaxBacklog) {
            // It does not read: drop it rather than hold its backlog.
            socket_->abort();
            return;
        }
        backlog_ += message.size() + 14; // the frame header, at most
        socket_->sendTextMessage(QString::fromUtf8(message));
    }

    void Refuse(const QString& why)
    {
        socket_->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
    }

private:
    void Welcome()
    {
        Send(Json({{QStringLiteral("type"), QStringLiteral("hello")},
                   {QStringLiteral("user"), who_.user},
                   {QStringLiteral("role"), QString::fromLatin1(RoleName(who_.role))}}));
        Send(LinkMessage(owner_.hub_.LinkState()));
    }

    void OnMessage(const QString& text)
    {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = o.value(QStringLiteral("type")).toString();
        if (!Authed()) {
            if (type == QLatin1String("auth")) {
                Session s;
                if (owner_.gate_.Find(o.value(QStringLiteral("token")).toString(), s)) {
                    who_ = {s.user, s.role, QStringLiteral("api")};
                    return Welcome();
                }
            }
            return Refuse(QStringLiteral("sign in first"));
        }
        if (type == QLatin1String("subscribe"))
            meters_ = o.value(QStringLiteral("meters")).toBool();
    }

    EventsHub& owner_;
    QWebSocket* socket_;
    Principal who_;
    qint64 backlog_ = 0;
    bool meters_ = false;
};

EventsHub::EventsHub(ServiceHub& hub, Gate& gate, bool tls, QObject* parent) : QObject(parent), hub_(hub), gate_(gate), tls_(tls)
{
    connect(&hub_, &ServiceHub::fieldChanged, this, [this](const FieldEvent& e) { Broadcast(FieldMessage(e), false); });
    connect(&hub_, &ServiceHub::linkChanged, this, [this](const LinkEvent& e) { Broadcast(LinkMessage(e), false); });
    connect(&meters_, &QTimer::timeout, this, [this] {
        if (std::none_of(clients_.begin(), clients_.end(), [](Client* c) { return c->Meters(); }))
            return;
        QJsonArray values;
        for (std::uint8_t b : hub_.Meters())
            values.append(b);
        Broadcast(Json({{QStringLiteral("type"), QStringLiteral("meters")}, {QStringLiteral("values"), values}}), true);
    });
    meters_.start(kMeterIntervalMs);
}

EventsHub::~EventsHub()
{
    for (Client* c : std::vector<Client*>(clients_))
        delete c;
}

void EventsHub::Accept(QWebSocket* socket)
{
    auto* client = new Client(*this, socket);
    clients_.push_back(client);
    if (socket->requestUrl().path() != QLatin1String("/api/v1/events"))
        return client->Refuse(QStringLiteral("not found"));
    if (!SameOrigin(socket->origin(), socket->requestUrl(), tls_))
        return client->Refuse(QStringLiteral("foreign origin"));
    client->Begin();
}

void EventsHub::Broadcast(const QByteArray& message, bool metersOnly)
{
    for (Client* c : std::vector<Client*>(clients_))
        if (!metersOnly || c->Meters())
            c->Send(message);
}

} // namespace kelvo::serve
