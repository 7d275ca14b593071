#include "serve/HttpFront.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QWebSocket>

namespace kelvo::serve {

namespace {

class Reply final : public HttpReply {
public:
    Reply(QHttpServerResponder&& responder, QTcpSocket* socket) : responder_(std::move(responder)), socket_(socket) {}

    void Send(int status, const QByteArray& contentType, const QByteArray& body,
              const QList<QPair<QByteArray, QByteArray>>& headers) override
    {
        if (sent_ || ClientGone())
            return;
        sent_ = true;
        responder_.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
        responder_.writeHeader(QByteArrayLiteral("Content-Type"), contentType);
        responder_.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
        responder_.writeHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        for (const auto& h : headers)
            responder_.writeHeader(h.first, h.second);
        responder_.writeBody(body);
    }
    bool ClientGone() const override { return !socket_ || socket_->state() != QAbstractSocket::ConnectedState; }

private:
    QHttpServerResponder responder_;
    QPointer<QTcpSocket> socket_;
    bool sent_ = false;
};

QByteArray MethodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

} // namespace

class HttpFront::Server final : public QAbstractHttpServer {
public:
    Server(HttpFront& front, Handler handler) : front_(front), handler_(std::move(handler))
    {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections())
                if (std::unique_ptr<QWebSocket> ws = nextPendingWebSocketConnection())
                    emit front_.webSocket(ws.release());
        });
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // Qt takes an upgrade over only when this returns true having written nothing;
        // the WebSocket's own checks come once it is open.
        if (request.value(QByteArrayLiteral("upgrade")).compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0)
            return true;
        HttpRequest r;
        r.method = MethodName(request.method());
        r.path = request.url().path(QUrl::FullyDecoded);
        r.query = request.query();
        for (const auto& h : request.headers())
            r.headers.insert(h.first.toLower(), h.second);
        r.peer = request.remoteAddress();
        auto reply = std::make_shared<Reply>(makeResponder(request, socket), socket);
        if (request.body().size() > kMaxBody) {
            reply->Send(413, QByteArrayLiteral("application/json"), QByteArrayLiteral("{\"error\":\"the body is too large\"}\n"), {});
            return true;
        }
        r.body = request.body();
        handler_(r, reply);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    HttpFront& front_;
    Handler handler_;
};

HttpFront::HttpFront(Handler handler, QObject* parent) : QObject(parent), server_(std::make_unique<Server>(*this, std::move(handler))) {}

HttpFront::~HttpFront() = default;

void HttpFront::UseTls(const QSslCertificate& cert, const QSslKey& key) { server_->sslSetup(cert, key); }

quint16 HttpFront::Listen(const QHostAddress& address, quint16 port) { return server_->listen(address, port); }

} // namespace kelvo::serve
