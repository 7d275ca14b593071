#pragma once
// The HTTP routes under /api/v1 (session, state, fields, recall, store) over HttpFront,
// and the token rules the WebSocket upgrade shares.
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

#include "serve/Access.h"
#include "serve/HttpFront.h"
#include "serve/ServiceHub.h"

namespace kelvo::serve {

inline const QByteArray kSessionCookie = QByteArrayLiteral("kelvo_session");

// The token of "Authorization: Bearer TOKEN", else of the session cookie; empty when none.
QString TokenFrom(const QByteArray& authorization, const QByteArray& cookie);

// The request's principal: from its token, or (with no access file) the local installer.
// False when the token is missing or unknown.
bool Authenticate(const Gate& gate, const QByteArray& authorization, const QByteArray& cookie, const QString& via,
                  Principal& out);

class HttpApi : public QObject {
    Q_OBJECT
public:
    HttpApi(ServiceHub& hub, Gate& gate, bool tls, QObject* parent = nullptr);
    void Handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);
    // Routes under /api/v1/schedule, for a signed-in principal (route without the prefix).
    using Routes = std::function<void(const HttpRequest&, const QString& route, const Principal&, const std::shared_ptr<HttpReply>&)>;
    void SetScheduleRoutes(Routes routes) { scheduleRoutes_ = std::move(routes); }

private:
    void OpenSession(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);
    QJsonObject SessionJson(const Principal& who) const;
    QJsonObject StateJson();
    void Fields(const HttpRequest& request, const Principal& who, const std::shared_ptr<HttpReply>& reply);
    void Submit(const Principal& who, const ClientRequest& request, const std::shared_ptr<HttpReply>& reply);

    ServiceHub& hub_;
    Gate& gate_;
    bool tls_;
    Routes scheduleRoutes_;
};

} // namespace kelvo::serve
