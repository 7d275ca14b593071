#pragma once
// The events WebSocket (/api/v1/events): checks the upgrade (path, Origin, token), then
// pushes every field and link event, and meter readings at most 10 a second to those who
// asked. A client that does not read is dropped before its backlog grows large.
#include <QObject>
#include <QTimer>

#include <memory>

#include "serve/Access.h"
#include "serve/ServiceHub.h"

class QWebSocket;

namespace kelvo::serve {

// Whether a browser's Origin is the service's own: its scheme (https when the service
// speaks TLS, else http), and the host and port the upgrade request was addressed to.
// No Origin (a script, not a browser) passes.
bool SameOrigin(const QString& origin, const QUrl& requestUrl, bool secure);

class EventsHub : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBacklog = 1 << 20;
    static constexpr int kMeterIntervalMs = 100;
    static constexpr int kAuthWaitMs = 5000;

    EventsHub(ServiceHub& hub, Gate& gate, bool tls, QObject* parent = nullptr);
    ~EventsHub() override;
    // Takes over an accepted upgrade.
    void Accept(QWebSocket* socket);

private:
    class Client;
    void Broadcast(const QByteArray& message, bool metersOnly);

    ServiceHub& hub_;
    Gate& gate_;
    bool tls_;
    QTimer meters_;
    std::vector<Client*> clients_;
};

} // namespace kelvo::serve
