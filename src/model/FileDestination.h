#pragma once
// Where a preset file may be written. Preset files carry both passwords, so a save never
// replaces something that is not a plain file (a FIFO, a device node, a folder) and never
// leaves the file readable by others.
#include <filesystem>

namespace kelvo {

enum class DestinationKind {
    Absent,     // nothing there yet: a new file
    Regular,    // a plain file (or a link to one): it may be replaced
    NotRegular, // a folder, FIFO, device node or socket: never replaced
    Unknown,    // cannot be examined (no permission on the folder, a broken link's target)
};

struct Destination {
    DestinationKind kind = DestinationKind::Unknown;
    std::filesystem::perms mode = std::filesystem::perms::none; // a regular file's mode
};

// Follows symbolic links, as a save that replaces the link's target does.
Destination InspectDestination(const std::filesystem::path& path);

// The mode a preset file gets: owner read and write only, or the replaced file's own mode
// where that grants less.
std::filesystem::perms PresetFileMode(const Destination& d);

} // namespace kelvo
