#pragma once
// The rooms file of 'kelvoctl fleet': one room a line, in optional [group] sections.
#include <QString>
#include <QStringList>

#include <vector>

namespace kelvoctl {

struct Room {
    QString name;  // safe as a file name: letters, digits, '.', '_', '-'; no leading '.'
    QString port;  // as --port takes it
    QString group; // the [section] it is in; empty before the first one
    int line = 0;
};

// Reads a rooms file ("-": standard input; pipes and FIFOs are read to their end):
// "ROOM PORT" a line, "[GROUP]" starts a group, '#' starts a comment, blank lines ignored.
// ExitOk; ExitFile when it cannot be read; ExitUsage for a bad line (extra words included),
// a bad or repeated room name, or no rooms at all; error names the line and says why.
int ReadRooms(const QString& path, std::vector<Room>& rooms, QString& error);

// Keeps the rooms that one of the names (groups or rooms, any case) picks, in file order.
// False with the names that pick nothing.
bool LimitRooms(std::vector<Room>& rooms, const QStringList& names, QString& error);

// The rule for room and group names; false with the reason.
bool SafeRoomName(const QString& name, QString& why);

} // namespace kelvoctl
