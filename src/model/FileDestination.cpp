#include "model/FileDestination.h"

#include <system_error>

namespace kelvo {

namespace fs = std::filesystem;

Destination InspectDestination(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    Destination d;
    if (st.type() == fs::file_type::not_found) {
        // A dangling link would create its target somewhere else: not ours to decide.
        const fs::file_status link = fs::symlink_status(path, ec);
        d.kind = link.type() == fs::file_type::not_found ? DestinationKind::Absent : DestinationKind::Unknown;
        return d;
    }
    if (ec) {
        d.kind = DestinationKind::Unknown;
        return d;
    }
    if (st.type() == fs::file_type::regular) {
        d.kind = DestinationKind::Regular;
        d.mode = st.permissions() & fs::perms::all;
        return d;
    }
    d.kind = DestinationKind::NotRegular;
    return d;
}

fs::perms PresetFileMode(const Destination& d)
{
    constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
    if (d.kind == DestinationKind::Regular)
        return d.mode & kOwnerOnly;
    return kOwnerOnly;
}

} // namespace kelvo
