#include "cli/FleetRooms.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

#include "cli/Cli.h"
#include "store/CliFiles.h"

namespace kelvoctl {

namespace {

// A venue has tens of rooms; a file far past this is not a rooms file.
constexpr qint64 kMaxRoomsFileBytes = 1 << 20;

// Names that Windows keeps for devices, whatever the extension.
bool ReservedOnWindows(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// Reads to the end, so a pipe or FIFO gives all it has; at most the bound and one byte.
bool ReadBounded(QFile& f, QByteArray& text, QString& error)
{
    while (text.size() <= kMaxRoomsFileBytes) {
        const QByteArray chunk = f.read(64 * 1024);
        if (chunk.isEmpty()) {
            if (f.error() != QFileDevice::NoError) {
                error = f.errorString();
                return false;
            }
            return true;
        }
        text += chunk;
    }
    error = QStringLiteral("more than %1 bytes; is it a rooms file?").arg(kMaxRoomsFileBytes);
    return false;
}

} // namespace

bool SafeRoomName(const QString& name, QString& why)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]{0,63}")));
    if (!re.match(name).hasMatch()) {
        why = QStringLiteral("a room name is 1..64 letters, digits, '.', '_' or '-', not starting with '.' or '-'");
        return false;
    }
    if (ReservedOnWindows(name)) {
        why = QStringLiteral("'%1' is a device name on Windows").arg(name);
        return false;
    }
    return true;
}

int ReadRooms(const QString& path, std::vector<Room>& rooms, QString& error)
{
    rooms.clear();
    const bool stdinput = path == QLatin1String("-");
    const QString shownPath = stdinput ? QStringLiteral("standard input") : path;
    QFile f;
    QString why;
    const bool opened = stdinput ? f.open(stdin, QIODevice::ReadOnly) : OpenRead(f, path, why);
    if (!opened) {
        error = QStringLiteral("cannot read the rooms file '%1': %2").arg(shownPath, stdinput ? f.errorString() : why);
        return ExitFile;
    }
    QByteArray text;
    if (!ReadBounded(f, text, why)) {
        error = QStringLiteral("cannot read the rooms file '%1': %2").arg(shownPath, why);
        return ExitFile;
    }
    static const QRegularExpression comment(QStringLiteral("(^|\\s)#.*$"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression section(QStringLiteral("^\\[\\s*([^\\]]*?)\\s*\\]$"));
    QString group;
    int lineNo = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNo;
        // A comment runs from a '#' at the start or after a space to the end of the line.
        QString line = QString::fromUtf8(raw);
        line.remove(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const auto bad = [&](const QString& what) {
            error = QStringLiteral("%1:%2: %3").arg(shownPath).arg(lineNo).arg(what);
            return ExitUsage;
        };
        if (const QRegularExpressionMatch m = section.match(line); m.hasMatch()) {
            if (!SafeRoomName(m.captured(1), why))
                return bad(QStringLiteral("a group name follows the rule of room names: ") + why);
            group = m.captured(1);
            continue;
        }
        const QStringList words = line.split(space, Qt::SkipEmptyParts);
        if (words.size() < 2)
            return bad(QStringLiteral("'%1' has no port; a line is 'ROOM PORT'").arg(line));
        if (words.size() > 2)
            return bad(QStringLiteral("'%1' follows the port; a line is 'ROOM PORT'").arg(words.mid(2).join(QLatin1Char(' '))));
        Room r{words[0], words[1], group, lineNo};
        if (!SafeRoomName(r.name, why))
            return bad(why);
        for (const Room& other : rooms)
            if (other.name.compare(r.name, Qt::CaseInsensitive) == 0)
                return bad(QStringLiteral("room '%1' is also on line %2; each room writes its own file")
                               .arg(r.name)
                               .arg(other.line));
        rooms.push_back(std::move(r));
    }
    if (rooms.empty()) {
        error = QStringLiteral("no rooms in '%1'").arg(shownPath);
        return ExitUsage;
    }
    return ExitOk;
}

bool LimitRooms(std::vector<Room>& rooms, const QStringList& names, QString& error)
{
    QStringList unknown;
    for (const QString& n : names) {
        bool found = false;
        for (const Room& r : rooms)
            found = found || r.name.compare(n, Qt::CaseInsensitive) == 0 || r.group.compare(n, Qt::CaseInsensitive) == 0;
        if (!found)
            unknown << n;
    }
    if (!unknown.isEmpty()) {
        error = QStringLiteral("--limit: no room or group '%1' in the rooms file").arg(unknown.join(QStringLiteral("', '")));
        return false;
    }
    std::vector<Room> kept;
    for (const Room& r : rooms)
        for (const QString& n : names)
            if (r.name.compare(n, Qt::CaseInsensitive) == 0 || r.group.compare(n, Qt::CaseInsensitive) == 0) {
                kept.push_back(r);
                break;
            }
    rooms = std::move(kept);
    return true;
}

} // namespace kelvoctl
