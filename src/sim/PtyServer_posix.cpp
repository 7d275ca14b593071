#include "sim/PtyServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kelvo::sim {

namespace {
constexpr Micros kHangupGrace{50000};
} // namespace

PtyServer::PtyServer(SimProcessor& sim) : sim_(sim) {}

PtyServer::~PtyServer() { Close(); }

bool PtyServer::Open(std::string& error)
{
    Close();
    // Close-on-exec: a child process (a console under test) must not hold the line open.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("pty set-up: ") + std::strerror(errno);
        Close();
        return false;
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = "open " + path_ + ": " + std::strerror(errno);
        Close();
        return false;
    }
    // Raw: no echo, no line editing, no translation of CR/LF or of the byte 0x11/0x13.
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        error = std::string("tcgetattr: ") + std::strerror(errno);
        Close();
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        error = std::string("tcsetattr: ") + std::strerror(errno);
        Close();
        return false;
    }
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void PtyServer::Close()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
    out_.clear();
}

bool PtyServer::Pump(Micros now)
{
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r > 0) {
            sim_.Receive(buf, static_cast<std::size_t>(r), now);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more; EIO: no console has the line open at the moment.
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EIO)
            return false;
        break;
    }
    for (;;) {
        const std::size_t n = sim_.Transmit(buf, sizeof buf, now);
        if (n == 0)
            break;
        out_.insert(out_.end(), buf, buf + n);
    }
    while (!out_.empty()) {
        const ssize_t w = ::write(master_, out_.data(), out_.size());
        if (w > 0) {
            out_.erase(out_.begin(), out_.begin() + w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EIO)
            return false;
        break; // the pty's buffer is full: the rest goes on the next turn
    }
    return true;
}

int PtyServer::Run(const std::function<bool()>& stop)
{
    const auto epoch = std::chrono::steady_clock::now();
    auto clock = [&] { return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - epoch); };
    std::optional<Micros> goneSince;
    while (!stop()) {
        if (master_ < 0) {
            ::usleep(10000);
            continue;
        }
        Micros now = clock();
        if (!Pump(now))
            return 1;
        // Once vanished, the line goes down shortly after the last reply has been handed
        // over, so the console still gets what was on the wire before.
        if (!sim_.Present(now) && sim_.DueCount(now) == 0 && out_.empty()) {
            if (!goneSince)
                goneSince = now;
            if (now - *goneSince >= kHangupGrace) {
                Close();
                continue;
            }
        }
        // Sleep until input, the next reply byte, or 10 ms, whichever comes first.
        int timeoutMs = 10;
        if (!out_.empty())
            timeoutMs = 1;
        else if (const auto due = sim_.NextDue())
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>((*due - now).count() / 1000, 0, 10));
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, timeoutMs);
    }
    return 0;
}

} // namespace kelvo::sim
