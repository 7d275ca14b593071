#include "serve/HttpApi.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "serve/CurveApi.h"
#include "serve/FieldValues.h"

namespace kelvo::serve {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QString kPrefix = QStringLiteral("/api/v1/");

void SendJson(const std::shared_ptr<HttpReply>& reply, int status, const QJsonObject& o,
              const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    reply->Send(status, kJson, QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n', headers);
}

void SendError(const std::shared_ptr<HttpReply>& reply, int status, const QString& words)
{
    SendJson(reply, status, QJsonObject{{QStringLiteral("error"), words}});
}

QJsonObject EventJson(const FieldEvent& e)
{
    return {{QStringLiteral("path"), e.path}, {QStringLiteral("code"), e.code}, {QStringLiteral("text"), e.text}};
}

} // namespace

QString TokenFrom(const QByteArray& authorization, const QByteArray& cookie)
{
    if (authorization.startsWith("Bearer "))
        return QString::fromLatin1(authorization.mid(7).trimmed());
    for (const QByteArray& part : cookie.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(kSessionCookie + '='))
            return QString::fromLatin1(p.mid(kSessionCookie.size() + 1));
    }
    return {};
}

bool Authenticate(const Gate& gate, const QByteArray& authorization, const QByteArray& cookie, const QString& via, Principal& out)
{
    out.via = via;
    if (gate.Open()) {
        out.user = QStringLiteral("local");
        out.role = Role::Installer;
        return true;
    }
    Session s;
    const QString token = TokenFrom(authorization, cookie);
    if (token.isEmpty() || !gate.Find(token, s))
        return false;
    out.user = s.user;
    out.role = s.role;
    return true;
}

HttpApi::HttpApi(ServiceHub& hub, Gate& gate, bool tls, QObject* parent) : QObject(parent), hub_(hub), gate_(gate), tls_(tls) {}

void HttpApi::Handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    if (!request.path.startsWith(kPrefix))
        return SendError(reply, 404, QStringLiteral("not found"));
    const QString route = request.path.mid(kPrefix.size());
    const QByteArray& m = request.method;
    if (route == QLatin1String("session") && m == "POST")
        return OpenSession(request, reply);
    Principal who;
    if (!Authenticate(gate_, request.Header("authorization"), request.Header("cookie"), QStringLiteral("api"), who))
        return SendError(reply, 401, QStringLiteral("sign in first"));
    if (route == QLatin1String("session")) {
        if (m != "GET")
            return SendError(reply, 405, QStringLiteral("GET or POST"));
        return SendJson(reply, 200, SessionJson(who));
    }
    if (route == QLatin1String("state")) {
        if (m != "GET")
            return SendError(reply, 405, QStringLiteral("GET only"));
        return SendJson(reply, 200, StateJson());
    }
    if (route == QLatin1String("curve")) {
        if (m != "GET")
            return SendError(reply, 405, QStringLiteral("GET only"));
        bool number = false;
        const int view = request.query.queryItemValue(QStringLiteral("view")).toInt(&number);
        QJsonObject curve;
        QString why = QStringLiteral("view must be a whole number");
        if (!number || !CurveJson(hub_.State(), view, curve, why))
            return SendError(reply, number ? 422 : 400, why);
        return SendJson(reply, 200, curve);
    }
    if (scheduleRoutes_ && (route == QLatin1String("schedule") || route.startsWith(QLatin1String("schedule/"))))
        return scheduleRoutes_(request, route, who, reply);
    if (route == QLatin1String("fields") || route.startsWith(QLatin1String("fields/")))
        return Fields(request, who, reply);
    if (route == QLatin1String("recall") || route == QLatin1String("store")) {
        if (m != "POST")
            return SendError(reply, 405, QStringLiteral("POST only"));
        QJsonObject body;
        QString why;
        if (!ParseObject(request.body, body, why))
            return SendError(reply, 400, why);
        const QJsonValue mode = body.value(QStringLiteral("mode"));
        if (!mode.isDouble() || mode.toDouble() != mode.toInt())
            return SendError(reply, 400, QStringLiteral("mode must be a whole number"));
        ClientRequest r;
        r.kind = route == QLatin1String("store") ? ClientRequest::Store : ClientRequest::Recall;
        r.mode = mode.toInt();
        return Submit(who, r, reply);
    }
    SendError(reply, 404, QStringLiteral("not found"));
}

void HttpApi::OpenSession(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    QJsonObject body;
    QString why;
    if (!ParseObject(request.body, body, why))
        return SendError(reply, 400, why);
    const QString user = body.value(QStringLiteral("user")).toString();
    const QJsonValue pinValue = body.value(QStringLiteral("pin"));
    const QByteArray pin = pinValue.isDouble() ? QByteArray::number(pinValue.toInteger()) : pinValue.toString().toUtf8();
    Principal who{user.left(32), Role::None, QStringLiteral("api")};
    if (!ValidUserName(user) || pin.isEmpty()) {
        ServiceHub::Log(who, QStringLiteral("sign in"), 400, QStringLiteral("no user or PIN"));
        return SendError(reply, 400, QStringLiteral("a session needs {\"user\":...,\"pin\":...}"));
    }
    Session s;
    switch (gate_.Check(user, pin, s)) {
    case SignIn::Locked:
        ServiceHub::Log(who, QStringLiteral("sign in"), 429, QStringLiteral("locked out"));
        return SendError(reply, 429, QStringLiteral("too many wrong PINs: try again in a minute"));
    case SignIn::Wrong:
        ServiceHub::Log(who, QStringLiteral("sign in"), 401, QStringLiteral("wrong user or PIN"));
        return SendError(reply, 401, QStringLiteral("wrong user or PIN"));
    case SignIn::Ok:
        break;
    }
    who.role = s.role;
    const QString token = gate_.NewToken(s);
    ServiceHub::Log(who, QStringLiteral("sign in"), 200, {});
    QByteArray cookie = kSessionCookie + '=' + token.toLatin1() + "; HttpOnly; SameSite=Strict; Path=/";
    if (tls_)
        cookie += "; Secure";
    SendJson(reply, 200, {{QStringLiteral("token"), token}, {QStringLiteral("role"), QString::fromLatin1(RoleName(s.role))}},
             {{QByteArrayLiteral("Set-Cookie"), cookie}});
}

// What the session may do, for a page that offers only that: the modes it may recall and
// the staff's volume caps.
QJsonObject HttpApi::SessionJson(const Principal& who) const
{
    const AccessPolicy& policy = gate_.Policy();
    QJsonArray modes;
    for (int n = 1; n <= kStoredModeCount; ++n)
        if (CheckRecall(who.role, policy, n).Ok())
            modes.append(n);
    QJsonObject caps;
    if (who.role == Role::Staff)
        for (const auto& [path, cap] : policy.caps)
            caps[QString::fromStdString(path)] = cap;
    return {{QStringLiteral("user"), who.user},
            {QStringLiteral("role"), QString::fromLatin1(RoleName(who.role))},
            {QStringLiteral("modes"), modes},
            {QStringLiteral("caps"), caps}};
}

QJsonObject HttpApi::StateJson()
{
    const LinkEvent link = hub_.LinkState();
    DeviceState& st = hub_.State();
    std::lock_guard lock(st.ImageLock);
    const auto field = [&](const char* path) {
        FieldRef f;
        LookupField(path, f);
        return DescribeField(st, f);
    };
    QJsonObject volumes;
    for (const auto& [key, path] : {std::pair{"music", "System.MusicVolume"}, std::pair{"mic", "System.MicVolume"},
                                    std::pair{"effect", "System.EffectVolume"}}) {
        QJsonObject v = field(path);
        const int code = v.value(QStringLiteral("code")).toInt();
        v[QStringLiteral("volume")] = code & 0x7F;
        v[QStringLiteral("muted")] = (code & 0x80) != 0;
        volumes[QLatin1String(key)] = v;
    }
    const QJsonObject scene = field("OutputMode");
    return {
        {QStringLiteral("link"),
         QJsonObject{{QStringLiteral("online"), hub_.Online()},
                     {QStringLiteral("state"), link.state},
                     {QStringLiteral("outcome"), link.outcome},
                     {QStringLiteral("port"), link.port}}},
        {QStringLiteral("mode"),
         QJsonObject{{QStringLiteral("number"), st.System.CurrentMode}, {QStringLiteral("name"), ModeNameText(st.Image.ModeName)}}},
        {QStringLiteral("scene"),
         QJsonObject{{QStringLiteral("code"), scene.value(QStringLiteral("code"))}, {QStringLiteral("text"), scene.value(QStringLiteral("text"))}}},
        {QStringLiteral("volumes"), volumes},
        {QStringLiteral("storePermission"), st.StorePermission == 1},
    };
}

void HttpApi::Fields(const HttpRequest& request, const Principal& who, const std::shared_ptr<HttpReply>& reply)
{
    const QString route = request.path.mid(kPrefix.size());
    const QByteArray& m = request.method;
    DeviceState& st = hub_.State();
    if (route == QLatin1String("fields")) {
        if (m == "GET") {
            const QString prefix = request.query.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded);
            const std::string p = prefix.toStdString();
            QJsonArray list;
            std::lock_guard lock(st.ImageLock);
            for (const FieldRegistry* reg : {&FieldRegistry::ForSystem(), &FieldRegistry::ForImage()})
                for (const FieldDef& f : reg->Fields())
                    if (f.name.starts_with(p))
                        list.append(DescribeField(st, FieldRef{reg->block(), &f}));
            return SendJson(reply, 200, {{QStringLiteral("fields"), list}});
        }
        if (m != "PATCH")
            return SendError(reply, 405, QStringLiteral("GET or PATCH"));
        QJsonObject body;
        QString why;
        if (!ParseObject(request.body, body, why))
            return SendError(reply, 400, why);
        ClientRequest r;
        int status = 400;
        if (!ParseFieldGroup(body, r.fields, status, why)) {
            ServiceHub::Log(who, QStringLiteral("set group"), status, why);
            return SendError(reply, status, why);
        }
        return Submit(who, r, reply);
    }
    const QString path = route.mid(QStringLiteral("fields/").size());
    FieldRef f;
    std::string words;
    if (!FindField(path, f, words))
        return SendError(reply, 404, QString::fromStdString(words));
    if (m == "GET") {
        std::lock_guard lock(st.ImageLock);
        return SendJson(reply, 200, DescribeField(st, f));
    }
    if (m != "PUT")
        return SendError(reply, 405, QStringLiteral("GET or PUT"));
    QJsonObject body;
    QString why;
    if (!ParseObject(request.body, body, why))
        return SendError(reply, 400, why);
    ClientRequest r;
    int status = 400;
    if (!ParseFieldGroup(QJsonObject{{path, body}}, r.fields, status, why)) {
        ServiceHub::Log(who, QStringLiteral("set ") + path, status, why);
        return SendError(reply, status, why);
    }
    Submit(who, r, reply);
}

void HttpApi::Submit(const Principal& who, const ClientRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    hub_.Submit(who, request, [reply, mode = request.mode, kind = request.kind](const Answer& a) {
        if (a.status != 200)
            return SendError(reply, a.status, a.message);
        if (kind != ClientRequest::SetFields)
            return SendJson(reply, 200, {{QStringLiteral("mode"), mode}});
        QJsonArray fields;
        for (const FieldEvent& e : a.fields)
            fields.append(EventJson(e));
        SendJson(reply, 200, {{QStringLiteral("fields"), fields}});
    });
}

} // namespace kelvo::serve
