#pragma once
// kelvo-serve's command line.
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace kelvo::serve {

struct HostPort {
    QString host;
    quint16 port = 0;
};

// "HOST:PORT", "[v6]:PORT"; false with the words why.
bool ParseListen(const QString& text, HostPort& out, QString& why);
// Whether a listen host is loopback only ("localhost", 127.0.0.0/8, ::1).
bool IsLoopbackHost(const QString& host);

struct ServeOptions {
    QString port;   // --port
    QString usb;    // --usb
    bool demo = false;
    HostPort listen;
    bool control = false;
    HostPort controlAt;
    QString access;
    QString tlsCert;
    QString tlsKey;
    QString addUser;
    QString role;
    // The room on an MQTT broker.
    QString mqtt;          // --mqtt mqtt://HOST[:PORT] | mqtts://HOST[:PORT]
    QString room;          // --room, default the host name
    QString mqttUser;
    QString mqttPasswordFile;
    QString mqttCaFile;
    bool mqttFields = false;
    // The room's file in a git history.
    QString history;
    int historyInterval = 60; // seconds between commits at most
    // Modes and caps by the clock.
    QString schedule;
};

// Parses argv. Returns -1 to go on, otherwise the exit status (after --help, --version or
// a message on stderr).
int ParseServeOptions(const QStringList& arguments, ServeOptions& out);

} // namespace kelvo::serve
