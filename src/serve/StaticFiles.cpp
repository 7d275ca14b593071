#include "serve/StaticFiles.h"

#include <QFile>
#include <QRegularExpression>

namespace kelvo::serve {

namespace {

QByteArray ContentType(const QString& name)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
    };
    for (const auto& [ext, type] : kTypes)
        if (name.endsWith(QLatin1String(ext)))
            return type;
    return "application/octet-stream";
}

} // namespace

bool ServeStatic(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    if (request.path.startsWith(QLatin1String("/api/")))
        return false;
    const QByteArray json = "application/json";
    if (request.method != "GET" && request.method != "HEAD") {
        reply->Send(405, json, "{\"error\":\"GET only\"}\n", {{"Allow", "GET, HEAD"}});
        return true;
    }
    // Only plain names of the compiled-in files: nothing like ".." reaches the resource lookup.
    static const QRegularExpression kName(QStringLiteral("^/([a-z0-9-]+\\.[a-z]+)?$"));
    const QRegularExpressionMatch m = kName.match(request.path);
    QFile file(QStringLiteral(":/web/") + (m.captured(1).isEmpty() ? QStringLiteral("index.html") : m.captured(1)));
    if (!m.hasMatch() || !file.open(QIODevice::ReadOnly)) {
        reply->Send(404, json, "{\"error\":\"not found\"}\n");
        return true;
    }
    const QByteArray body = request.method == "HEAD" ? QByteArray() : file.readAll();
    reply->Send(200, ContentType(file.fileName()), body,
                {{"X-Content-Type-Options", "nosniff"},
                 {"X-Frame-Options", "DENY"},
                 {"Referrer-Policy", "no-referrer"},
                 {"Content-Security-Policy",
                  "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'"}});
    return true;
}

} // namespace kelvo::serve
