#include "model/FileDestination.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

fs::perms SavedFileMode(const Destination& d, FileUse use)
{
    constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms most = use == FileUse::Private ? kOwnerOnly : kOwnerOnly | fs::perms::group_read | fs::perms::others_read;
    if (d.kind == DestinationKind::Regular)
        return d.mode & most;
    return most;
}

bool CheckDestination(const fs::path& path, std::string& error)
{
    switch (InspectDestination(path).kind) {
    case DestinationKind::Absent:
    case DestinationKind::Regular:
        return true;
    case DestinationKind::NotRegular:
        error = "it is not a regular file (a folder, FIFO or device); nothing was written";
        return false;
    case DestinationKind::Unknown:
        break;
    }
    error = "it cannot be examined; nothing was written";
    return false;
}

namespace {

// The file a save replaces: a link is followed, its target is replaced and the link stays.
bool SaveTarget(const fs::path& path, fs::path& target, std::string& error)
{
    target = path;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path real = fs::canonical(path, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        target = real;
    }
    return true;
}

#ifndef _WIN32
std::string ErrnoText(int e) { return std::strerror(e); }

// A new, empty, owner-only file in the target's folder; -1 with the reason in error.
int TempBeside(const fs::path& target, std::string& temp, std::string& error)
{
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        error = ErrnoText(errno);
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}
#else
fs::path TempBeside(const fs::path& target)
{
    fs::path t = target;
    t += ".part";
    return t;
}
#endif

} // namespace

bool CanSave(const fs::path& path, std::string& error)
{
    fs::path target;
    if (!CheckDestination(path, error) || !SaveTarget(path, target, error))
        return false;
#ifndef _WIN32
    std::string temp;
    const int fd = TempBeside(target, temp, error);
    if (fd < 0)
        return false;
    // A test write, made durable: a full disk says so before the work, not after it.
    const std::uint8_t probe = 0;
    const bool ok = WriteAll(fd, &probe, 1) && ::fsync(fd) == 0;
    if (!ok)
        error = ErrnoText(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return ok;
#else
    const fs::path temp = TempBeside(target);
    {
        std::ofstream probe(temp, std::ios::binary | std::ios::trunc);
        if (!probe) {
            error = "cannot create a file in its folder";
            return false;
        }
    }
    std::error_code ec;
    fs::remove(temp, ec);
    return true;
#endif
}

bool SaveWhole(const fs::path& path, const std::uint8_t* bytes, std::size_t n, FileUse use, std::string& error)
{
    fs::path target;
    if (!CheckDestination(path, error) || !SaveTarget(path, target, error))
        return false;
    const Destination before = InspectDestination(target);
#ifndef _WIN32
    std::string temp;
    const int fd = TempBeside(target, temp, error); // created 0600
    if (fd < 0)
        return false;
    auto abandon = [&](int e) {
        ::close(fd);
        ::unlink(temp.c_str());
        error = ErrnoText(e);
        return false;
    };
    if (::fchmod(fd, static_cast<mode_t>(SavedFileMode(before, use))) != 0)
        return abandon(errno);
    if (!WriteAll(fd, bytes, n))
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        error = ErrnoText(e);
        return false;
    }
    // Looked at again just before the rename: what appeared meanwhile is not replaced either.
    const DestinationKind now = InspectDestination(target).kind;
    if (now != DestinationKind::Absent && now != DestinationKind::Regular) {
        ::unlink(temp.c_str());
        error = "it is no longer a regular file; nothing was written";
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        error = ErrnoText(e);
        return false;
    }
    return true;
#else
    (void)before;
    (void)use; // Windows files carry no such mode bits
    const fs::path temp = TempBeside(target);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            error = "cannot write the file";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec && fs::exists(target)) {
        // A runtime whose rename will not replace: the old file goes only once the new one
        // is complete beside it.
        ec.clear();
        fs::remove(target, ec);
        if (!ec)
            fs::rename(temp, target, ec);
    }
    if (ec) {
        fs::remove(temp, ec);
        error = ec.message();
        return false;
    }
    return true;
#endif
}

int OpenStreamed(const fs::path& path, FileUse use, std::string& error)
{
    // The test write goes to a file beside it: the old log stays whole when it fails.
    if (!CanSave(path, error))
        return -1;
#ifndef _WIN32
    const Destination before = InspectDestination(path);
    // Non-blocking for the open only: a FIFO put there meanwhile fails instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
                          static_cast<mode_t>(SavedFileMode(before, use)));
    if (fd < 0) {
        error = ErrnoText(errno);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "it is not a regular file (a folder, FIFO or device); nothing was written";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (before.kind == DestinationKind::Regular && ::fchmod(fd, static_cast<mode_t>(SavedFileMode(before, use))) != 0) {
        error = ErrnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)use;
    error = "not available here";
    return -1;
#endif
}

} // namespace kelvo
