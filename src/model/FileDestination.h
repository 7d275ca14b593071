#pragma once
// Where the programs may write a file, and the one way they save it. A save never replaces
// something that is not a plain file (a FIFO, a device node, a folder), never leaves half a
// file behind, and never makes a file readable by more people than before; files that may
// hold passwords are readable by their owner only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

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

// What a file holds, for the mode a new one gets.
enum class FileUse {
    Private, // presets, banks, frame logs: passwords may be in them (0600)
    Shared,  // sheets, filter text (0644)
};

// The mode a saved file gets: the use's mode, or the replaced file's own where that grants
// less.
std::filesystem::perms SavedFileMode(const Destination& d, FileUse use);
inline std::filesystem::perms PresetFileMode(const Destination& d) { return SavedFileMode(d, FileUse::Private); }

// Refuses a destination a save must never replace, or one that cannot be examined. True
// when a save may go ahead; otherwise the reason, ending in "nothing was written".
bool CheckDestination(const std::filesystem::path& path, std::string& error);

// CheckDestination, and a file can be made and written in its folder (a test byte, made
// durable, then removed): tried before any work.
bool CanSave(const std::filesystem::path& path, std::string& error);

// Writes the file whole or not at all: into a new file beside it with the mode above, made
// durable, then renamed over it (a link's target is replaced, the link stays). The old file
// stays as it was on any failure.
bool SaveWhole(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t n, FileUse use,
               std::string& error);

// A file written as it goes (a frame log): CanSave's check and test write, then created or
// truncated with the use's mode (a stricter old mode kept). A descriptor, or -1 with the
// reason. POSIX only.
int OpenStreamed(const std::filesystem::path& path, FileUse use, std::string& error);

} // namespace kelvo
