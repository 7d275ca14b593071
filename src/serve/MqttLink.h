#pragma once
// The room's link to an MQTT broker: the only place that includes the client library.
// It connects with a last will (availability "offline", retained), keeps availability,
// the state and the Home Assistant configs retained and publishes them again after every
// reconnect, and hands the commands of the room's topics to callbacks. Everything runs on
// a network thread of its own (every call into the library is made there): no call of
// this class waits for the broker, so a broker that is down never holds up the service's
// other clients.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "serve/MqttTopics.h"

struct mosquitto;
struct mosquitto_message;

namespace kelvo::mqtt {

struct BrokerSettings {
    QString host;
    int port = 1883;
    bool tls = false;           // mqtts://
    QString caFile;             // mqtts: the CA file; empty for the system's certificates
    QString user;
    QByteArray password;        // from the service's password file; never logged
    QString room;
    QString clientId;           // empty: kelvo-<room>
    int keepAliveSeconds = 30;
    int reconnectFirstMs = 500; // doubled after every failed attempt
    int reconnectMaxMs = 30000;
};

// mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883); false with the reason.
bool ParseBrokerUrl(const QString& url, BrokerSettings& out, QString& why);

class MqttLink {
public:
    // Called on the link's network thread; a receiver marshals onto its own.
    struct Callbacks {
        std::function<void(const QString& path, int code)> onSet;
        std::function<void(int mode)> onRecall;
        std::function<void(const QString& topic, const QString& why)> onRejected;
        // true once connected and subscribed (commands reach onSet/onRecall from then on).
        std::function<void(bool connected)> onConnection;
    };

    MqttLink(BrokerSettings settings, Callbacks callbacks);
    // Says "offline" and disconnects (bounded), then ends the network thread.
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts the network thread, which connects and reconnects by itself. False only for
    // settings the client library refuses (a bad room name, TLS files it cannot use).
    bool Start(QString& error);

    // Each of these keeps the value for the next reconnect and publishes it now when the
    // broker is there; none waits.
    void SetAvailable(bool online);
    void SetDiscovery(std::vector<DiscoveryConfig> configs);
    void PublishState(const QByteArray& json);
    // Not retained: a field change is news, the state is what holds.
    void PublishField(const QString& path, int code, const QString& text);

    bool Connected() const { return connected_; }
    // How many times a connection was made (for tests and the service's status).
    int Connections() const { return connections_; }

private:
    void Run();
    bool TryConnect();
    void Wake();
    bool WaitForWork(int socket, int ms); // true when the socket wants attention
    void SendOutbox();
    void PublishRetained();
    void Publish(const QString& topic, const QByteArray& payload, bool retain);
    void OnConnect(int rc);
    void OnDisconnect(int rc);
    void OnSubscribe();
    void OnMessage(const mosquitto_message* message);

    static void ConnectThunk(mosquitto*, void* self, int rc);
    static void DisconnectThunk(mosquitto*, void* self, int rc);
    static void SubscribeThunk(mosquitto*, void* self, int mid, int count, const int* granted);
    static void MessageThunk(mosquitto*, void* self, const mosquitto_message* message);

    BrokerSettings settings_;
    Callbacks callbacks_;
    mosquitto* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> awaitingSubscriptions_{0};
    int wakeRead_ = -1; // a byte in this pipe wakes the network thread
    int wakeWrite_ = -1;

    struct Outgoing {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
    };
    std::mutex outboxMutex_;
    std::vector<Outgoing> outbox_;

    std::mutex retainedMutex_; // guards what follows
    bool available_ = false;
    QByteArray state_;
    std::vector<DiscoveryConfig> discovery_;
};

} // namespace kelvo::mqtt
