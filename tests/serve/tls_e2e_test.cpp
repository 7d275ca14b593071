// kelvo-serve over HTTPS and WSS, with a certificate made for the test and trusted by it.
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "serve_rig.h"

namespace kelvo::servetest {
namespace {

TEST(ServeTls, HttpsAndWssWithASecureCookie)
{
    App();
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                              QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                              QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                              QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                              QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    ASSERT_TRUE(trust.addCaCertificates(cert));
    QSslConfiguration::setDefaultConfiguration(trust);

    ServeProcess serve({QStringLiteral("--demo"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--tls-cert"),
                        cert, QStringLiteral("--tls-key"), key});
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(serve.HttpPort());
    ASSERT_TRUE(WaitUntil([&] {
        return Http("GET", base + QStringLiteral("/api/v1/state")).json[QStringLiteral("link")][QStringLiteral("online")].toBool();
    }, 20000)) << serve.Err().toStdString();
    const HttpResult session = Http("POST", base + QStringLiteral("/api/v1/session"), R"({"user":"local","pin":"0"})");
    ASSERT_EQ(session.status, 200);
    EXPECT_TRUE(session.cookie.contains("; Secure"));
    // Plain HTTP on the same port gets no answer.
    EXPECT_EQ(Http("GET", QStringLiteral("http://127.0.0.1:%1/api/v1/state").arg(serve.HttpPort())).status, 0);

    EventsClient events(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(serve.HttpPort()), {},
                        QStringLiteral("https://127.0.0.1:%1").arg(serve.HttpPort()));
    ASSERT_TRUE(events.WaitFor([](const QJsonObject& m) { return m[QStringLiteral("type")] == QLatin1String("hello"); }));
    ASSERT_EQ(Http("PUT", base + QStringLiteral("/api/v1/fields/System.MicVolume"), Code(12)).status, 200);
    EXPECT_TRUE(events.WaitFor([](const QJsonObject& m) {
        return m[QStringLiteral("type")] == QLatin1String("field") && m[QStringLiteral("code")].toInt() == 12 &&
               m[QStringLiteral("by")] == QLatin1String("api");
    }));
}

} // namespace
} // namespace kelvo::servetest
