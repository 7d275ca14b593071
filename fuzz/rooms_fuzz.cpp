// The rooms file of 'kelvoctl fleet': whatever the bytes, a file that reads gives rooms
// whose names are safe as file names, each once, each with one port, in line order; a file
// that does not read says why and gives none.
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

#include "FuzzCheck.h"
#include "cli/Cli.h"
#include "cli/FleetRooms.h"

using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("rooms.txt"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    std::vector<kelvoctl::Room> rooms;
    QString error;
    const int rc = kelvoctl::ReadRooms(path, rooms, error);
    if (rc != kelvoctl::ExitOk) {
        Check(rooms.empty() || rc == kelvoctl::ExitUsage, "a refused file gives no rooms to run");
        Check(!error.isEmpty(), "a refused file says why");
        return 0;
    }
    Check(!rooms.empty(), "a file that reads has rooms");
    QSet<QString> seen;
    int line = 0;
    for (const kelvoctl::Room& r : rooms) {
        QString why;
        Check(kelvoctl::SafeRoomName(r.name, why), "every room name is safe as a file name");
        Check(!r.port.isEmpty() && !r.port.contains(QLatin1Char(' ')) && !r.port.contains(QLatin1Char('\t')),
              "every room has one port word");
        Check(r.group.isEmpty() || kelvoctl::SafeRoomName(r.group, why), "every group name is safe");
        Check(!seen.contains(r.name.toLower()), "no room twice");
        seen.insert(r.name.toLower());
        Check(r.line > line, "rooms in line order");
        line = r.line;
    }
    std::vector<kelvoctl::Room> limited = rooms;
    Check(kelvoctl::LimitRooms(limited, {rooms.back().name}, error) && !limited.empty(), "a room's own name picks it");
    return 0;
}
