// kelvo-serve: one processor's service for the room.
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSysInfo>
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
#include "serve/HistoryKeeper.h"
#include "serve/HttpFront.h"
#include "serve/MqttTopics.h"
#ifdef KELVO_SERVE_MQTT
#include "serve/MqttRoom.h"
#endif
#include "serve/PinInput.h"
#include "serve/ScheduleRoutes.h"
#include "serve/Scheduler.h"
#include "serve/ServeOptions.h"
#include "serve/ServiceHub.h"
#include "serve/StaticFiles.h"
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

#ifdef KELVO_SERVE_MQTT
// The broker password: the file's first line. A file others may read is refused, as the
// access file is; the bytes go nowhere but to the broker.
bool ReadPasswordFile(const QString& path, QByteArray& out, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the MQTT password file %1: %2").arg(path, f.errorString());
        return false;
    }
#ifndef Q_OS_WIN
    if (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        error = QStringLiteral("the MQTT password file %1 may be read by others: make it 0600").arg(path);
        return false;
    }
#endif
    out = f.read(4096);
    if (const qsizetype end = out.indexOf('\n'); end >= 0)
        out.truncate(end);
    if (out.endsWith('\r'))
        out.chop(1);
    return true;
}

// Who MQTT commands act as. The broker signs the user in; the access file gives its role.
// Without an access file the local rule holds: installer, for a broker on this machine only.
bool MqttPrincipal(const ServeOptions& o, const std::optional<AccessFile>& access, Principal& who, QString& error)
{
    who.user = o.mqttUser.isEmpty() ? QStringLiteral("local") : o.mqttUser;
    if (access) {
        const UserEntry* u = o.mqttUser.isEmpty() ? nullptr : access->Find(o.mqttUser);
        if (!u) {
            error = QStringLiteral("--mqtt with --access needs --mqtt-user naming a user of the access file (it gives MQTT commands their role)");
            return false;
        }
        who.role = u->role;
        return true;
    }
    kelvo::mqtt::BrokerSettings b;
    if (!kelvo::mqtt::ParseBrokerUrl(o.mqtt, b, error))
        return false;
    if (!IsLoopbackHost(b.host)) {
        error = QStringLiteral("a broker on another machine needs --access FILE (MQTT commands take the role of --mqtt-user)");
        return false;
    }
    who.role = Role::Installer;
    return true;
}
#endif // KELVO_SERVE_MQTT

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
    const QString room = o.room.isEmpty() ? QSysInfo::machineHostName() : o.room;
    if (QString why; (!o.mqtt.isEmpty() || !o.history.isEmpty()) && !kelvo::mqtt::ValidRoomName(room, why))
        return Fail(QStringLiteral("--room '%1': %2").arg(room, why));
#ifdef KELVO_SERVE_MQTT
    MqttRoomOptions mqttOptions;
    if (!o.mqtt.isEmpty()) {
        QString error;
        if (!kelvo::mqtt::ParseBrokerUrl(o.mqtt, mqttOptions.broker, error) || !MqttPrincipal(o, access, mqttOptions.who, error))
            return Fail(error);
        if (!o.mqttPasswordFile.isEmpty() && !ReadPasswordFile(o.mqttPasswordFile, mqttOptions.broker.password, error))
            return Fail(error);
        mqttOptions.broker.user = o.mqttUser;
        mqttOptions.broker.caFile = o.mqttCaFile;
        mqttOptions.broker.room = room;
        mqttOptions.fields = o.mqttFields;
    }
#else
    if (!o.mqtt.isEmpty())
        return Fail(QStringLiteral("this build has no MQTT"));
#endif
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

    std::unique_ptr<HistoryKeeper> history;
    if (!o.history.isEmpty()) {
        history = std::make_unique<HistoryKeeper>(hub, o.history, room, o.historyInterval * 1000);
        if (QString error; !history->Init(error))
            return Fail(QStringLiteral("--history: ") + error);
    }
#ifdef KELVO_SERVE_MQTT
    std::unique_ptr<MqttRoom> mqttRoom;
    if (!o.mqtt.isEmpty()) {
        mqttRoom = std::make_unique<MqttRoom>(hub, std::move(mqttOptions));
        if (QString error; !mqttRoom->Start(error))
            return Fail(QStringLiteral("--mqtt: ") + error);
        std::fprintf(stderr, "kelvo-serve: room %s on MQTT broker %s as %s (%s)\n", qPrintable(room), qPrintable(o.mqtt),
                     qPrintable(mqttRoom->Who().user), RoleName(mqttRoom->Who().role));
    }
#endif

    const bool tls = !o.tlsCert.isEmpty();
    HttpApi api(hub, gate, tls);
    const kelvo::schedule::SystemClock clock;
    std::unique_ptr<Scheduler> scheduler;
    if (!o.schedule.isEmpty()) {
        scheduler = std::make_unique<Scheduler>(hub, std::move(schedule), clock);
        api.SetScheduleRoutes(ScheduleRoutes(*scheduler));
    }
    HttpFront front([&api](const HttpRequest& r, std::shared_ptr<HttpReply> reply) {
        if (!ServeStatic(r, reply))
            api.Handle(r, reply);
    });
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
