#include "serve/ServeOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace kelvo::serve {

bool ParseListen(const QString& text, HostPort& out, QString& why)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        why = QStringLiteral("'%1' is not HOST:PORT").arg(text);
        return false;
    }
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535 || host.isEmpty()) {
        why = QStringLiteral("'%1' is not HOST:PORT (port 0..65535)").arg(text);
        return false;
    }
    if (host != QLatin1String("localhost") && QHostAddress(host).isNull()) {
        why = QStringLiteral("'%1' is not an address of this machine's (give an IP address or localhost)").arg(host);
        return false;
    }
    out.host = host;
    out.port = static_cast<quint16>(port);
    return true;
}

bool IsLoopbackHost(const QString& host) { return host == QLatin1String("localhost") || QHostAddress(host).isLoopback(); }

int ParseServeOptions(const QStringList& arguments, ServeOptions& out)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Serves one processor to the room: an HTTP/WebSocket API and a line protocol, with access levels."));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The processor's serial port (or tcp://HOST:PORT, rfc2217://HOST:PORT)."), QStringLiteral("NAME"));
    const QCommandLineOption usb(QStringLiteral("usb"), QStringLiteral("The processor's bridge device path."), QStringLiteral("PATH"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Serve a simulated processor."));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("HTTP and WebSocket on HOST:PORT (default 127.0.0.1:8080)."), QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("The line protocol on HOST:PORT."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption access(QStringLiteral("access"), QStringLiteral("Users and roles from this file."), QStringLiteral("FILE"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("HTTPS/WSS with this certificate (PEM)."), QStringLiteral("F"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("The certificate's private key (PEM)."), QStringLiteral("F"));
    const QCommandLineOption addUser(QStringLiteral("add-user"), QStringLiteral("Add or replace a user in --access (the PIN is read from stdin) and exit."), QStringLiteral("NAME"));
    const QCommandLineOption role(QStringLiteral("role"), QStringLiteral("The role for --add-user: staff, technician or installer."), QStringLiteral("ROLE"));
    const QCommandLineOption mqtt(QStringLiteral("mqtt"), QStringLiteral("Publish the room on this MQTT broker and take commands from it."), QStringLiteral("mqtt://HOST[:PORT]|mqtts://HOST[:PORT]"));
    const QCommandLineOption room(QStringLiteral("room"), QStringLiteral("The room's name on the broker and in the history (default: the host name)."), QStringLiteral("NAME"));
    const QCommandLineOption mqttUser(QStringLiteral("mqtt-user"), QStringLiteral("The broker's user name; with --access also the user whose role MQTT commands have."), QStringLiteral("USER"));
    const QCommandLineOption mqttPassword(QStringLiteral("mqtt-password-file"), QStringLiteral("The broker password, the file's first line (the file must be private to its owner)."), QStringLiteral("F"));
    const QCommandLineOption mqttCa(QStringLiteral("mqtt-ca-file"), QStringLiteral("mqtts: the broker's CA certificates (default: the system's)."), QStringLiteral("F"));
    const QCommandLineOption mqttFields(QStringLiteral("mqtt-fields"), QStringLiteral("Also publish every field change on field/<path>."));
    const QCommandLineOption history(QStringLiteral("history"), QStringLiteral("Commit the room's file to the git history in DIR after changes."), QStringLiteral("DIR"));
    const QCommandLineOption historyInterval(QStringLiteral("history-interval"), QStringLiteral("At most one history commit in this many seconds (default 60)."), QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption schedule(QStringLiteral("schedule"), QStringLiteral("Recall modes and hold volume caps by the clock, as this file says."), QStringLiteral("FILE"));
    p.addOptions({port, usb, demo, listen, control, access, cert, key, addUser, role, mqtt, room, mqttUser, mqttPassword, mqttCa,
                  mqttFields, history, historyInterval, schedule});
    const auto usage = [](const QString& why) {
        std::fprintf(stderr, "kelvo-serve: %s (see --help)\n", qPrintable(why));
        return 2;
    };
    if (!p.parse(arguments))
        return usage(p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText()), stdout);
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::printf("kelvo-serve %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    out.access = p.value(access);
    out.schedule = p.value(schedule);
    if (p.isSet(addUser)) {
        out.addUser = p.value(addUser);
        out.role = p.value(role);
        if (out.access.isEmpty())
            return usage(QStringLiteral("--add-user needs --access FILE"));
        if (out.role.isEmpty())
            return usage(QStringLiteral("--add-user needs --role staff|technician|installer"));
        return -1;
    }
    const int links = int(p.isSet(port)) + int(p.isSet(usb)) + int(p.isSet(demo));
    if (links != 1)
        return usage(QStringLiteral("give exactly one of --port, --usb and --demo"));
    out.port = p.value(port);
    out.usb = p.value(usb);
    out.demo = p.isSet(demo);
    QString why;
    if (!ParseListen(p.value(listen), out.listen, why))
        return usage(QStringLiteral("--listen: ") + why);
    if (p.isSet(control)) {
        out.control = true;
        if (!ParseListen(p.value(control), out.controlAt, why))
            return usage(QStringLiteral("--control: ") + why);
    }
    if (out.access.isEmpty()) {
        // Without users every peer acts as installer: only this machine may be a peer.
        if (!IsLoopbackHost(out.listen.host) || (out.control && !IsLoopbackHost(out.controlAt.host)))
            return usage(QStringLiteral("listening on another address than loopback needs --access FILE"));
    }
    out.tlsCert = p.value(cert);
    out.tlsKey = p.value(key);
    if (out.tlsCert.isEmpty() != out.tlsKey.isEmpty())
        return usage(QStringLiteral("--tls-cert and --tls-key go together"));
    out.mqtt = p.value(mqtt);
    out.room = p.value(room);
    out.mqttUser = p.value(mqttUser);
    out.mqttPasswordFile = p.value(mqttPassword);
    out.mqttCaFile = p.value(mqttCa);
    out.mqttFields = p.isSet(mqttFields);
    if (out.mqtt.isEmpty() && (p.isSet(mqttUser) || p.isSet(mqttPassword) || p.isSet(mqttCa) || out.mqttFields))
        return usage(QStringLiteral("--mqtt-user, --mqtt-password-file, --mqtt-ca-file and --mqtt-fields go with --mqtt"));
    if (p.isSet(mqttPassword) && out.mqttUser.isEmpty())
        return usage(QStringLiteral("--mqtt-password-file needs --mqtt-user"));
    out.history = p.value(history);
    bool ok = false;
    out.historyInterval = p.value(historyInterval).toInt(&ok);
    if (!ok || out.historyInterval < 1 || out.historyInterval > 86400)
        return usage(QStringLiteral("--history-interval takes 1..86400 seconds"));
    if (p.isSet(historyInterval) && out.history.isEmpty())
        return usage(QStringLiteral("--history-interval goes with --history"));
    return -1;
}

} // namespace kelvo::serve
