#include "serve/MqttLink.h"

#include <QUrl>

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace kelvo::mqtt {

namespace {

constexpr int kLoopMs = 200;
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
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (client_)
        mosquitto_destroy(client_);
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
    mosquitto_threaded_set(client_, true);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &MqttLink::ConnectThunk);
    mosquitto_disconnect_callback_set(client_, &MqttLink::DisconnectThunk);
    mosquitto_message_callback_set(client_, &MqttLink::MessageThunk);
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

void MqttLink::Run()
{
    int pause = settings_.reconnectFirstMs;
    bool socketOpen = false;
    while (!stop_) {
        if (!socketOpen) {
            socketOpen = TryConnect();
            if (!socketOpen) {
                std::unique_lock lock(waitMutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(pause), [this] { return stop_.load(); });
                pause = std::min(settings_.reconnectMaxMs, pause * 2);
                continue;
            }
        }
        const int rc = mosquitto_loop(client_, kLoopMs, 1);
        if (connected_)
            pause = settings_.reconnectFirstMs;
        if (rc != MOSQ_ERR_SUCCESS) {
            // The connection is gone (or never got past CONNECT): start again after a pause.
            connected_ = false;
            socketOpen = false;
            mosquitto_disconnect(client_);
            std::unique_lock lock(waitMutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(pause), [this] { return stop_.load(); });
            pause = std::min(settings_.reconnectMaxMs, pause * 2);
        }
    }
    if (socketOpen && connected_) {
        // A clean goodbye: the will is not sent then, so say "offline" ourselves.
        Publish(AvailabilityTopic(settings_.room), kOffline, true);
        mosquitto_disconnect(client_);
        const auto until = std::chrono::steady_clock::now() + kGoodbye;
        while (connected_ && std::chrono::steady_clock::now() < until)
            if (mosquitto_loop(client_, kLoopMs, 1) != MOSQ_ERR_SUCCESS)
                break;
    }
}

void MqttLink::ConnectThunk(mosquitto*, void* self, int rc) { static_cast<MqttLink*>(self)->OnConnect(rc); }
void MqttLink::DisconnectThunk(mosquitto*, void* self, int rc) { static_cast<MqttLink*>(self)->OnDisconnect(rc); }
void MqttLink::MessageThunk(mosquitto*, void* self, const mosquitto_message* m) { static_cast<MqttLink*>(self)->OnMessage(m); }

void MqttLink::OnConnect(int rc)
{
    if (rc != 0)
        return; // refused (bad user or password, say): the loop tries again later
    connected_ = true;
    ++connections_;
    const QByteArray set = SetFilter(settings_.room).toUtf8();
    const QByteArray recall = RecallTopic(settings_.room).toUtf8();
    mosquitto_subscribe(client_, nullptr, set.constData(), kQos);
    mosquitto_subscribe(client_, nullptr, recall.constData(), kQos);
    PublishRetained();
    if (callbacks_.onConnection)
        callbacks_.onConnection(true);
}

void MqttLink::OnDisconnect(int)
{
    const bool was = connected_.exchange(false);
    if (was && callbacks_.onConnection)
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
    if (!client_)
        return;
    const QByteArray t = topic.toUtf8();
    // Queued for the network thread; returns at once.
    mosquitto_publish(client_, nullptr, t.constData(), static_cast<int>(payload.size()), payload.constData(), kQos, retain);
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
