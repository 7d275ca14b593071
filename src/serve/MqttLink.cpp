#include "serve/MqttLink.h"

#include <QUrl>

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace kelvo::mqtt {

namespace {

constexpr int kLoopMs = 1000; // at least once a second for the keep-alive
constexpr int kQos = 1;
constexpr auto kGoodbye = std::chrono::seconds(2);

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

bool ParseBrokerUrl(const QString& url, BrokerSettings& out, QString& why)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme();
    if (!u.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) || u.host().isEmpty() ||
        !u.path().isEmpty() || !u.userInfo().isEmpty() || u.hasQuery() || u.hasFragment()) {
        why = QStringLiteral("'%1' is no broker address: mqtt://HOST:PORT or mqtts://HOST:PORT").arg(url);
        return false;
    }
    out.tls = scheme == QLatin1String("mqtts");
    out.host = u.host();
    out.port = u.port(out.tls ? 8883 : 1883);
    if (out.port < 1 || out.port > 65535) {
        why = QStringLiteral("'%1': the port is 1..65535").arg(url);
        return false;
    }
    return true;
}

MqttLink::MqttLink(BrokerSettings settings, Callbacks callbacks)
    : settings_(std::move(settings)), callbacks_(std::move(callbacks))
{
}

MqttLink::~MqttLink()
{
    stop_ = true;
    if (wakeWrite_ >= 0)
        Wake();
    if (thread_.joinable())
        thread_.join();
    if (client_)
        mosquitto_destroy(client_);
    for (int fd : {wakeRead_, wakeWrite_})
        if (fd >= 0)
            ::close(fd);
}

bool MqttLink::Start(QString& error)
{
    if (!ValidRoomName(settings_.room, error))
        return false;
    InitLibrary();
    const QByteArray id = (settings_.clientId.isEmpty() ? QStringLiteral("kelvo-") + settings_.room : settings_.clientId).toUtf8();
    client_ = mosquitto_new(id.constData(), true, this);
    if (!client_) {
        error = QStringLiteral("cannot make an MQTT client");
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = QStringLiteral("cannot make the MQTT link's wake-up pipe");
        return false;
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &MqttLink::ConnectThunk);
    mosquitto_disconnect_callback_set(client_, &MqttLink::DisconnectThunk);
    mosquitto_message_callback_set(client_, &MqttLink::MessageThunk);
    mosquitto_subscribe_callback_set(client_, &MqttLink::SubscribeThunk);
    // A service that dies without a word is shown offline by the broker itself.
    const QByteArray will = AvailabilityTopic(settings_.room).toUtf8();
    if (mosquitto_will_set(client_, will.constData(), static_cast<int>(qstrlen(kOffline)), kOffline, kQos, true) !=
        MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("the MQTT client refused the last will");
        return false;
    }
    if (!settings_.user.isEmpty()) {
        const QByteArray user = settings_.user.toUtf8();
        if (mosquitto_username_pw_set(client_, user.constData(),
                                      settings_.password.isNull() ? nullptr : settings_.password.constData()) !=
            MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("the MQTT client refused the user name");
            return false;
        }
    }
    if (settings_.tls) {
        const QByteArray ca = settings_.caFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(client_, ca.isEmpty() ? nullptr : ca.constData(),
                                         ca.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("the MQTT client cannot use TLS: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
        // The broker's certificate must name the host we asked for.
        mosquitto_tls_insecure_set(client_, false);
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool MqttLink::TryConnect()
{
    const QByteArray host = settings_.host.toUtf8();
    return mosquitto_connect(client_, host.constData(), settings_.port, settings_.keepAliveSeconds) == MOSQ_ERR_SUCCESS;
}

void MqttLink::Wake()
{
    const char byte = 1;
    // A full pipe already wakes the thread; nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

bool MqttLink::WaitForWork(int socket, int ms)
{
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {socket, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0}};
    const int n = ::poll(fds, socket >= 0 ? 2 : 1, ms);
    if (n > 0 && (fds[0].revents & POLLIN)) {
        char drain[64];
        while (::read(wakeRead_, drain, sizeof drain) > 0) {
        }
    }
    return n > 0 && socket >= 0 && (fds[1].revents & (POLLIN | POLLOUT | POLLERR | POLLHUP));
}

void MqttLink::SendOutbox()
{
    std::vector<Outgoing> out;
    {
        std::lock_guard lock(outboxMutex_);
        out.swap(outbox_);
    }
    if (!connected_)
        return; // what must survive is kept retained and sent again on connecting
    for (const Outgoing& o : out)
        mosquitto_publish(client_, nullptr, o.topic.constData(), static_cast<int>(o.payload.size()), o.payload.constData(),
                          kQos, o.retain);
}

// Every call into the client library happens on this thread: the library's own locking
// around a publish from another thread is not to be relied on in the versions we meet.
void MqttLink::Run()
{
    int pause = settings_.reconnectFirstMs;
    bool socketOpen = false;
    // Publishing meanwhile wakes the thread; only stopping cuts the pause short.
    const auto wait = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
        for (auto now = std::chrono::steady_clock::now(); !stop_ && now < until; now = std::chrono::steady_clock::now())
            WaitForWork(-1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
        pause = std::min(settings_.reconnectMaxMs, pause * 2);
    };
    const auto lost = [&](int rc) {
        OnDisconnect(rc);
        socketOpen = false;
        mosquitto_disconnect(client_);
        wait();
    };
    while (!stop_) {
        if (!socketOpen) {
            socketOpen = TryConnect();
            if (!socketOpen) {
                wait();
                continue;
            }
        }
        SendOutbox();
        const int sock = mosquitto_socket(client_);
        int rc = MOSQ_ERR_SUCCESS;
        if (WaitForWork(sock, kLoopMs)) {
            rc = mosquitto_loop_read(client_, 1);
            if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_))
                rc = mosquitto_loop_write(client_, 1);
        } else if (mosquitto_want_write(client_)) {
            rc = mosquitto_loop_write(client_, 1);
        }
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(client_); // keep-alive
        if (connected_)
            pause = settings_.reconnectFirstMs;
        if (rc != MOSQ_ERR_SUCCESS)
            lost(rc); // gone, or never past CONNECT: again after a pause
    }
    if (socketOpen && connected_) {
        // A clean goodbye: the will is not sent then, so say "offline" ourselves.
        const QByteArray topic = AvailabilityTopic(settings_.room).toUtf8();
        mosquitto_publish(client_, nullptr, topic.constData(), static_cast<int>(qstrlen(kOffline)), kOffline, kQos, true);
        mosquitto_disconnect(client_);
        const auto until = std::chrono::steady_clock::now() + kGoodbye;
        while (mosquitto_want_write(client_) && std::chrono::steady_clock::now() < until)
            if (mosquitto_loop_write(client_, 1) != MOSQ_ERR_SUCCESS)
                break;
    }
}

void MqttLink::ConnectThunk(mosquitto*, void* self, int rc) { static_cast<MqttLink*>(self)->OnConnect(rc); }
void MqttLink::DisconnectThunk(mosquitto*, void* self, int rc) { static_cast<MqttLink*>(self)->OnDisconnect(rc); }
void MqttLink::SubscribeThunk(mosquitto*, void* self, int, int, const int*) { static_cast<MqttLink*>(self)->OnSubscribe(); }
void MqttLink::MessageThunk(mosquitto*, void* self, const mosquitto_message* m) { static_cast<MqttLink*>(self)->OnMessage(m); }

void MqttLink::OnConnect(int rc)
{
    if (rc != 0)
        return; // refused (bad user or password, say): the loop tries again later
    connected_ = true;
    ++connections_;
    const QByteArray set = SetFilter(settings_.room).toUtf8();
    const QByteArray recall = RecallTopic(settings_.room).toUtf8();
    awaitingSubscriptions_ = 2;
    mosquitto_subscribe(client_, nullptr, set.constData(), kQos);
    mosquitto_subscribe(client_, nullptr, recall.constData(), kQos);
    PublishRetained();
}

void MqttLink::OnSubscribe()
{
    // Connected for the caller once the broker has both subscriptions: a command sent from
    // then on reaches us.
    if (--awaitingSubscriptions_ == 0 && callbacks_.onConnection)
        callbacks_.onConnection(true);
}

void MqttLink::OnDisconnect(int)
{
    const bool was = connected_.exchange(false);
    const bool told = awaitingSubscriptions_.exchange(0) == 0;
    if (was && told && callbacks_.onConnection)
        callbacks_.onConnection(false);
}

void MqttLink::OnMessage(const mosquitto_message* m)
{
    if (!m || !m->topic)
        return;
    // A retained command left on the broker is old news, not an order for now.
    if (m->retain) {
        if (callbacks_.onRejected)
            callbacks_.onRejected(QString::fromUtf8(m->topic), QStringLiteral("a retained command is not carried out"));
        return;
    }
    const QString topic = QString::fromUtf8(m->topic);
    const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
    Command c;
    QString why;
    if (!ParseCommand(settings_.room, topic, payload, c, why)) {
        if (callbacks_.onRejected)
            callbacks_.onRejected(topic, why);
        return;
    }
    if (c.kind == Command::Kind::Recall) {
        if (callbacks_.onRecall)
            callbacks_.onRecall(c.code);
    } else if (callbacks_.onSet) {
        callbacks_.onSet(c.path, c.code);
    }
}

void MqttLink::Publish(const QString& topic, const QByteArray& payload, bool retain)
{
    // Queued for the network thread; returns at once.
    {
        std::lock_guard lock(outboxMutex_);
        outbox_.push_back({topic.toUtf8(), payload, retain});
    }
    Wake();
}

void MqttLink::PublishRetained()
{
    std::lock_guard lock(retainedMutex_);
    Publish(AvailabilityTopic(settings_.room), available_ ? kOnline : kOffline, true);
    for (const DiscoveryConfig& c : discovery_)
        Publish(c.topic, c.payload, true);
    if (!state_.isEmpty())
        Publish(StateTopic(settings_.room), state_, true);
}

void MqttLink::SetAvailable(bool online)
{
    std::lock_guard lock(retainedMutex_);
    available_ = online;
    if (connected_)
        Publish(AvailabilityTopic(settings_.room), online ? kOnline : kOffline, true);
}

void MqttLink::SetDiscovery(std::vector<DiscoveryConfig> configs)
{
    std::lock_guard lock(retainedMutex_);
    discovery_ = std::move(configs);
    if (connected_)
        for (const DiscoveryConfig& c : discovery_)
            Publish(c.topic, c.payload, true);
}

void MqttLink::PublishState(const QByteArray& json)
{
    std::lock_guard lock(retainedMutex_);
    state_ = json;
    if (connected_)
        Publish(StateTopic(settings_.room), state_, true);
}

void MqttLink::PublishField(const QString& path, int code, const QString& text)
{
    if (connected_)
        Publish(FieldTopic(settings_.room, path), FieldJson(code, text), false);
}

} // namespace kelvo::mqtt
