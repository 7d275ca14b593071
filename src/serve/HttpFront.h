#pragma once
// Our only contact with Qt's HTTP server module (a technical preview in Qt 6.4): requests
// come out as plain values, answers go back through a handle that may be used later (an
// answer waits for the processor) or never, when the client has gone.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QWebSocket;
class QSslCertificate;
class QSslKey;

namespace kelvo::serve {

struct HttpRequest {
    QByteArray method; // "GET", "POST", ...
    QString path;      // decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;
    QByteArray Header(const char* name) const { return headers.value(QByteArray(name)); }
};

class HttpReply {
public:
    virtual ~HttpReply() = default;
    // Sends the answer once; later calls and calls after the client left do nothing.
    virtual void Send(int status, const QByteArray& contentType, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers = {}) = 0;
    virtual bool ClientGone() const = 0;
};

class HttpFront : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpRequest&, std::shared_ptr<HttpReply>)>;
    // Bodies above this are refused (413) unread by the handler.
    static constexpr qsizetype kMaxBody = 64 * 1024;

    explicit HttpFront(Handler handler, QObject* parent = nullptr);
    ~HttpFront() override;

    // HTTPS and WSS from here on.
    void UseTls(const QSslCertificate& cert, const QSslKey& key);
    // The port bound, 0 on failure.
    quint16 Listen(const QHostAddress& address, quint16 port);

signals:
    // A WebSocket upgrade has been accepted on any path: the receiver checks it.
    void webSocket(QWebSocket* socket);

private:
    class Server;
    std::unique_ptr<Server> server_;
};

} // namespace kelvo::serve
