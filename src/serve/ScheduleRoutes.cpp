#include "serve/ScheduleRoutes.h"

#include <QJsonDocument>

#include "serve/FieldValues.h"

namespace kelvo::serve {

namespace {

void Send(const std::shared_ptr<HttpReply>& reply, int status, const QJsonObject& o)
{
    reply->Send(status, QByteArrayLiteral("application/json"), QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n', {});
}

void Error(const std::shared_ptr<HttpReply>& reply, int status, const QString& words)
{
    Send(reply, status, {{QStringLiteral("error"), words}});
}

} // namespace

HttpApi::Routes ScheduleRoutes(Scheduler& scheduler)
{
    return [&scheduler](const HttpRequest& request, const QString& route, const Principal& who,
                        const std::shared_ptr<HttpReply>& reply) {
        if (route == QLatin1String("schedule")) {
            if (request.method != "GET")
                return Error(reply, 405, QStringLiteral("GET only"));
            return Send(reply, 200, scheduler.Json());
        }
        if (route != QLatin1String("schedule/run"))
            return Error(reply, 404, QStringLiteral("not found"));
        if (request.method != "POST")
            return Error(reply, 405, QStringLiteral("POST only"));
        QJsonObject body;
        QString why;
        if (!ParseObject(request.body, body, why))
            return Error(reply, 400, why);
        const QJsonValue event = body.value(QStringLiteral("event"));
        if (!event.isString() || event.toString().isEmpty())
            return Error(reply, 400, QStringLiteral("a run needs {\"event\":NAME}"));
        scheduler.Run(who, event.toString(), [reply, name = event.toString()](const Answer& a) {
            if (a.status != 200)
                return Error(reply, a.status, a.message);
            Send(reply, 200, {{QStringLiteral("event"), name}});
        });
    };
}

} // namespace kelvo::serve
