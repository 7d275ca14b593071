// kelvo-serve: one processor's service for the room.
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <memory>
#include <optional>

#include "model/BuildConfig.h"
#include "serve/Access.h"
#include "serve/ControlServer.h"
#include "serve/DemoProcessor.h"
#include "serve/EventsHub.h"
#include "serve/HttpApi.h"
#include "serve/HttpFront.h"
#include "serve/PinInput.h"
#include "serve/ScheduleRoutes.h"
#include "serve/Scheduler.h"
#include "serve/ServeOptions.h"
#include "serve/ServiceHub.h"
#include "sim/StopSignal.h"

using namespace kelvo::serve;

namespace {

int Fail(const QString& why)
{
    std::fprintf(stderr, "kelvo-serve: %s\n", qPrintable(why));
    return 1;
}

int AddUser(const ServeOptions& o)
{
    Role role = Role::None;
    if (!ParseRole(o.role.toStdString(), role))
        return Fail(QStringLiteral("--role is staff, technician or installer, not '%1'").arg(o.role));
    QByteArray pin;
    if (!ReadPinLine(pin))
        return Fail(QStringLiteral("no PIN on stdin"));
    QString error;
    const bool ok = AccessFile::AddUser(o.access, o.addUser, role, pin, error);
    pin.fill('\0');
    if (!ok)
        return Fail(error);
    std::fprintf(stderr, "kelvo-serve: user %s (%s) written to %s\n", qPrintable(o.addUser), RoleName(role), qPrintable(o.access));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-serve"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));
    ServeOptions o;
    if (const int rc = ParseServeOptions(QCoreApplication::arguments(), o); rc >= 0)
        return rc;
    if (!o.addUser.isEmpty())
        return AddUser(o);

    std::optional<AccessFile> access;
    if (!o.access.isEmpty()) {
        AccessFile f;
        QString error;
        if (!f.Load(o.access, error))
            return Fail(error);
        access = std::move(f);
    } else {
        std::fprintf(stderr, "kelvo-serve: no --access file: serving this machine only (loopback), every client as installer\n");
    }
    Gate gate(std::move(access));

    HubOptions hubOptions;
    hubOptions.policy = gate.Policy();
    DemoProcessor demo;
    QString port = o.port;
    if (QString error; o.demo && !demo.Start(port, error))
        return Fail(QStringLiteral("the demo processor: ") + error);
    if (!port.isEmpty()) {
        hubOptions.link.comPorts = [port] { return std::vector<QString>{port}; };
        hubOptions.link.bridges = [] { return std::vector<QString>{}; };
    } else {
        hubOptions.link.comPorts = [] { return std::vector<QString>{}; };
        hubOptions.link.bridges = [usb = o.usb] { return std::vector<QString>{usb}; };
    }
    kelvo::schedule::Schedule schedule;
    if (QStringList problems; !o.schedule.isEmpty() && !kelvo::schedule::LoadSchedule(o.schedule, schedule, problems))
        return Fail(problems.join(QStringLiteral("\nkelvo-serve: ")));
    ServiceHub hub(std::move(hubOptions));

    const bool tls = !o.tlsCert.isEmpty();
    HttpApi api(hub, gate, tls);
    const kelvo::schedule::SystemClock clock;
    std::unique_ptr<Scheduler> scheduler;
    if (!o.schedule.isEmpty()) {
        scheduler = std::make_unique<Scheduler>(hub, std::move(schedule), clock);
        api.SetScheduleRoutes(ScheduleRoutes(*scheduler));
    }
    HttpFront front([&api](const HttpRequest& r, std::shared_ptr<HttpReply> reply) { api.Handle(r, reply); });
    EventsHub events(hub, gate, tls);
    QObject::connect(&front, &HttpFront::webSocket, &events, &EventsHub::Accept);
    if (tls) {
        QFile certFile(o.tlsCert);
        QFile keyFile(o.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1 or %2").arg(o.tlsCert, o.tlsKey));
        const QSslCertificate cert(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        const QSslKey ecKey = key.isNull() ? QSslKey(keyFile.seek(0) ? keyFile.readAll() : QByteArray(), QSsl::Ec, QSsl::Pem) : key;
        if (cert.isNull() || ecKey.isNull())
            return Fail(QStringLiteral("%1 or %2 is no PEM certificate and key").arg(o.tlsCert, o.tlsKey));
        front.UseTls(cert, ecKey);
    }
    const QHostAddress listenAddress = o.listen.host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost)
                                                                                   : QHostAddress(o.listen.host);
    const quint16 httpPort = front.Listen(listenAddress, o.listen.port);
    if (httpPort == 0)
        return Fail(QStringLiteral("cannot listen on %1:%2").arg(o.listen.host).arg(o.listen.port));
    // Scripts that start the service on port 0 read the ports from these lines.
    std::printf("HTTP %s:%u\n", qPrintable(listenAddress.toString()), httpPort);
    std::unique_ptr<ControlServer> control;
    if (o.control) {
        control = std::make_unique<ControlServer>(hub, gate);
        const QHostAddress at = o.controlAt.host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost)
                                                                               : QHostAddress(o.controlAt.host);
        QString error;
        if (!control->Listen(at, o.controlAt.port, error))
            return Fail(QStringLiteral("cannot listen on %1:%2: %3").arg(o.controlAt.host).arg(o.controlAt.port).arg(error));
        std::printf("CONTROL %s:%u\n", qPrintable(at.toString()), control->Port());
    }
    std::fflush(stdout);

    kelvo::sim::InstallStopHandlers();
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &app, [] {
        if (kelvo::sim::StopRequested())
            QCoreApplication::quit();
    });
    stopWatch.start(50);
    if (scheduler)
        scheduler->Start();
    hub.Start();
    const int rc = QCoreApplication::exec();
    std::fprintf(stderr, "kelvo-serve: stopping\n");
    return rc;
}
