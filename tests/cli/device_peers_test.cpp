// kelvoctl against network peers that are no processor: one that never stops sending (a
// port streaming data, a Telnet option flood, a subnegotiation that never ends), one that
// echoes, one that takes no COM-port control. Each ends the command with one line that says
// which it was; the flood quickly and without the program growing with what it is sent.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvo {
// What the program may hold however long the peer sends. The address sanitizer's shadow
// memory and quarantine add tens of MB to any process of its build, flood or not.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKiB = 192 * 1024;
#else
constexpr long kPeakLimitKiB = 64 * 1024;
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A server on the IPv4 loopback that, once a client connects, sends one pattern over and
// over until the client goes away or the server is destroyed; with no pattern it sends back
// what it receives (echo) or nothing at all (mute).
class HostileServer {
public:
    enum class Quiet { Echo, Mute };
    explicit HostileServer(Bytes head, Bytes pattern, Quiet quiet = Quiet::Mute)
        : head_(std::move(head)), pattern_(std::move(pattern)), quiet_(quiet)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HostileServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    int Port() const { return port_; }

private:
    bool Wait(int fd, short events)
    {
        while (!stop_) {
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0)
                return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 || (p.revents & events);
        }
        return false;
    }
    bool SendAll(int fd, const Bytes& b)
    {
        std::size_t done = 0;
        while (done < b.size()) {
            if (!Wait(fd, POLLOUT))
                return false;
            const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void Serve()
    {
        if (!Wait(listener_, POLLIN))
            return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (pattern_.empty()) {
            std::uint8_t buf[4096];
            while (Wait(fd, POLLIN)) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0 || (quiet_ == Quiet::Echo && !SendAll(fd, Bytes(buf, buf + n))))
                    break;
            }
            ::close(fd);
            return;
        }
        Bytes block;
        while (block.size() < 64 * 1024)
            block.insert(block.end(), pattern_.begin(), pattern_.end());
        if (SendAll(fd, head_))
            while (SendAll(fd, block)) {
            }
        ::close(fd);
    }

    Bytes head_, pattern_;
    Quiet quiet_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;
    double seconds = 0;
};

// The child's own peak resident size comes from wait4; the watchdog ends a run that hangs.
Outcome RunKelvoctl(const std::vector<std::string>& args, const QString& errPath, const std::string& outPath = "/dev/null")
{
    std::vector<std::string> all{KELVO_BINARY_DIR "/src/cli/kelvoctl"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = errPath.toStdString();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome r;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start kelvoctl";
        return r;
    }
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done)
            ::kill(pid, SIGKILL);
    });
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    done = true;
    watchdog.join();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakKiB = usage.ru_maxrss;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.err = slurp(err);
    if (outPath != "/dev/null")
        r.out = slurp(outPath);
    return r;
}

constexpr std::uint8_t IAC = 255, SB = 250, WILL = 251, WONT = 252, DO = 253;

TEST(EndlessPeer, EndsWithOneLineQuicklyAndSmall)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        Bytes head;
        Bytes pattern;
    };
    const Case cases[] = {
        {"endless stream", {}, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}},
        // An answer is owed for every one of these: they are options this side does not do.
        {"option flood", {}, {IAC, WILL, 1, IAC, DO, 24, IAC, WONT, 3, IAC, WILL, 31}},
        {"never-ending subnegotiation", {IAC, SB, 44, 101}, {0x41, 0x42, 0x43, 0x44}},
    };
    for (const char* scheme : {"tcp", "rfc2217"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(scheme) + ": " + c.name);
            HostileServer server(c.head, c.pattern);
            ASSERT_NE(server.Port(), 0);
            const std::string port = std::string(scheme) + "://127.0.0.1:" + std::to_string(server.Port());
            const Outcome r = RunKelvoctl({"get", "System.MusicVolume", "--port", port, "--timeout", "60"},
                                      dir.filePath(QStringLiteral("err.txt")));
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("the device server sends without pause: wrong port, or a device server in another mode"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_LT(r.seconds, 5.0);
            EXPECT_LT(r.peakKiB, kPeakLimitKiB) << "peak resident size in KiB";
        }
    }
}

} // namespace
} // namespace kelvo

namespace kelvo {
namespace {

TEST(PeerThatIsNoProcessor, SaysWhichItIsInOneLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* scheme;
        HostileServer::Quiet quiet;
        const char* says;
        const char* outcome; // as 'ports --check' names it
    };
    const Case cases[] = {
        {"echoing port", "tcp", HostileServer::Quiet::Echo, "the port echoes what is sent: a loopback or the wrong port", "echo"},
        {"raw server named as RFC 2217", "rfc2217", HostileServer::Quiet::Mute,
         "the device server did not accept RFC 2217 options; is it in raw mode? use tcp://", "no-rfc2217"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server({}, {}, c.quiet);
        ASSERT_NE(server.Port(), 0);
        const std::string port = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server.Port());
        const Outcome r = RunKelvoctl({"get", "System.MusicVolume", "--port", port}, dir.filePath(QStringLiteral("err.txt")));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;

        // The port check says the same, on the candidate's one line.
        HostileServer again({}, {}, c.quiet);
        const std::string out = dir.filePath(QStringLiteral("out.txt")).toStdString();
        const Outcome check = RunKelvoctl({"ports", "--check", "--port",
                                           std::string(c.scheme) + "://127.0.0.1:" + std::to_string(again.Port())},
                                          dir.filePath(QStringLiteral("err.txt")), out);
        EXPECT_EQ(check.status, 2) << check.out << check.err;
        EXPECT_NE(check.out.find(std::string("\t") + c.outcome + "\t" + c.says), std::string::npos) << check.out;
        EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1) << check.out;
    }
}

} // namespace
} // namespace kelvo
