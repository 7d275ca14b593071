// Network port names as --port and the rooms file give them: whatever the text, a name that
// parses has a host and a port 1..65535, is a network name, and written back in its own
// form parses to the same address.
#include <QString>

#include <cstdint>

#include "FuzzCheck.h"
#include "link/NetLine.h"

using namespace kelvo;
using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1024)
        return 0;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    NetAddress a;
    QString error;
    const bool network = IsNetworkPort(name);
    if (!ParseNetAddress(name, a, error)) {
        Check(!error.isEmpty(), "a refused name says why");
        return 0;
    }
    Check(network, "a parsed name is a network name");
    Check(!a.host.isEmpty() && a.port >= 1, "a host and a port");
    const QString host = a.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + a.host + QLatin1Char(']') : a.host;
    const QString again = (a.mode == NetAddress::Mode::Raw ? QStringLiteral("tcp://") : QStringLiteral("rfc2217://")) + host +
                          QLatin1Char(':') + QString::number(a.port);
    NetAddress b;
    Check(ParseNetAddress(again, b, error), "the name written back parses");
    Check(b.mode == a.mode && b.host == a.host && b.port == a.port, "to the same address");
    return 0;
}
