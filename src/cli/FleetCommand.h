#pragma once
// 'kelvoctl fleet': one device command over every room of a venue, rooms in parallel.
#include <QString>

#include <vector>

#include "cli/Cli.h"

namespace kelvoctl {

struct Room {
    QString name; // safe as a file name: letters, digits, '.', '_', '-'; no leading '.'
    QString port; // as --port takes it
    int line = 0;
};

// Reads a rooms file: "ROOM PORT" a line, '#' starts a comment, blank lines ignored.
// ExitOk; ExitFile when it cannot be read; ExitUsage for a bad line, a bad or repeated room
// name, or no rooms at all; error says which line and why.
int ReadRooms(const QString& path, std::vector<Room>& rooms, QString& error);

std::vector<Command> FleetCommands();

} // namespace kelvoctl
