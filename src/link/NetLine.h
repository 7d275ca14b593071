#pragma once
// A serial line on the network: a device server or ser2net that passes the processor's
// serial port through a TCP connection, raw ("tcp://HOST:PORT") or with Telnet COM-port
// control ("rfc2217://HOST:PORT", the line set to 115200 8N1 on the server). The COM
// worker drives it as it drives a local port: same pacing, waits, writes and failures.
#include <QString>

#include <cstdint>
#include <memory>

#include "link/SerialPort.h"

namespace kelvo {

struct NetAddress {
    enum class Mode { Raw, Rfc2217 };
    Mode mode = Mode::Raw;
    QString host; // a name or an address; IPv6 without its brackets
    std::uint16_t port = 0;
};

// True when the name asks for a network link (it starts with tcp:// or rfc2217://, in any
// case), well formed or not. Such a name is never a local port.
bool IsNetworkPort(const QString& portName);

// "tcp://HOST:PORT" or "rfc2217://HOST:PORT"; an IPv6 address in brackets
// ("tcp://[::1]:4001"). Nothing else may follow the port. False with the reason.
bool ParseNetAddress(const QString& portName, NetAddress& out, QString& error);

// The line's words for a peer that sent more than one exchange can need.
inline constexpr const char* kOverrunText =
    "the device server sends without pause: wrong port, or a device server in another mode";

// For a device server that will not do COM-port control.
inline constexpr const char* kNoComControlText =
    "the device server did not accept RFC 2217 options; is it in raw mode? use tcp://";

struct NetTiming {
    int connectMs = 3000;   // to reach the server, the name lookup included
    int negotiateMs = 1500; // for the server to agree to COM-port control and confirm the line
};

std::unique_ptr<SerialLine> MakeNetLine(NetTiming timing = {});

// The line for a port name: a network line for tcp:// and rfc2217://, the local serial port
// otherwise.
std::unique_ptr<SerialLine> MakeSerialLineFor(const QString& portName);

} // namespace kelvo
