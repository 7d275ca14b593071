// kelvo-sim as a program: started, talked to over its pty with plain POSIX, stopped by a signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "model/BuildConfig.h"
#include "sim/Sockets.h"
#include "sim/harness.h"

extern char** environ;

namespace kelvo::sim::test {
namespace {

const std::string kBinary = std::string(KELVO_BINARY_DIR) + "/src/sim/kelvo-sim";

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        args.insert(args.begin(), kBinary);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kBinary.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        out_ = out[0];
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    bool Started() const { return pid_ > 0; }

    // One line of standard output, or "" when none comes within the timeout.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char c;
            if (::read(out_, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return "";
    }
    std::string ReadAll()
    {
        std::string all;
        char buf[512];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

    // The exit status after the signal, or -1 when it did not exit normally within 5 s.
    int Stop(int sig)
    {
        ::kill(pid_, sig);
        return Wait();
    }
    int Wait()
    {
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

int OpenPort(const std::string& ptyLine)
{
    if (ptyLine.rfind("PTY ", 0) != 0)
        return -1;
    const int fd = ::open(ptyLine.substr(4).c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Writes the frame and reads until `want` bytes came or 3 s passed.
Bytes Exchange(int fd, const Bytes& frame, std::size_t want)
{
    EXPECT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        std::uint8_t buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(KelvoSim, ServesTheSystemBlockOnAPtyAndStopsOnSigterm)
{
    const std::string log = (std::filesystem::temp_directory_path() / ("kelvo-sim-log-" + std::to_string(::getpid()))).string();
    SimProcess sim({"--log", log});
    ASSERT_TRUE(sim.Started()) << kBinary;
    const int fd = OpenPort(sim.ReadLine());
    ASSERT_GE(fd, 0);

    const Bytes reply = Exchange(fd, MakeFrame(code::SystemBlock, {0}), 72);
    ASSERT_EQ(reply.size(), 72u);
    EXPECT_EQ(Bytes(reply.begin() + 5, reply.begin() + 71), RecordBytes(DefaultSimMemory().System));
    EXPECT_EQ(reply, MakeFrame(code::SystemBlock, RecordBytes(DefaultSimMemory().System)));

    // A password change, which the log must not give away.
    const std::string pwText = std::string(KELVO_FACTORY_SYSTEM_PASSWORD) + "987654";
    const Bytes pw(pwText.begin(), pwText.end());
    EXPECT_EQ(Exchange(fd, MakeFrame(code::SystemPassword, pw), 7), MakeFrame(code::SystemPassword, {0}));

    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    ::close(fd);
    const std::string text = ReadText(log);
    std::filesystem::remove(log);
    EXPECT_NE(text.find("RX FF 55 03 00 81 00 84"), std::string::npos) << text;
    EXPECT_NE(text.find("RX FF 55 0E 00 8C ** **"), std::string::npos) << text;
    EXPECT_EQ(text.find("39 38 37"), std::string::npos) << text;
    EXPECT_EQ(text.find("31 32 33"), std::string::npos) << text;
}

TEST(KelvoSim, FaultsAndPresetsComeFromTheCommandLine)
{
    SimProcess sim({"--refuse", "129", "--garbage", "5"});
    ASSERT_TRUE(sim.Started());
    const int fd = OpenPort(sim.ReadLine());
    ASSERT_GE(fd, 0);
    Bytes expected = LineNoise(5);
    const Bytes refusal = MakeFrame(code::SystemBlock, {1});
    expected.insert(expected.end(), refusal.begin(), refusal.end());
    EXPECT_EQ(Exchange(fd, MakeFrame(code::SystemBlock, {0}), 12), expected);
    EXPECT_EQ(sim.Stop(SIGINT), 0);
    ::close(fd);
}

TEST(KelvoSim, LateRepliesForChosenFrames)
{
    // The first system block request is answered a second late, the next one at once (well
    // within the margin a loaded machine needs).
    SimProcess sim({"--late", "1000", "--late-code", "129", "--late-count", "1"});
    ASSERT_TRUE(sim.Started());
    const int fd = OpenPort(sim.ReadLine());
    ASSERT_GE(fd, 0);
    for (const bool late : {true, false}) {
        const auto sent = std::chrono::steady_clock::now();
        // The system block's reply: 4 bytes of header and a length of 68.
        EXPECT_EQ(Exchange(fd, MakeFrame(code::SystemBlock, {0}), 72).size(), 72u);
        const auto took = std::chrono::steady_clock::now() - sent;
        if (late) {
            EXPECT_GE(took, std::chrono::milliseconds(1000));
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(700));
        }
    }
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    ::close(fd);
}

TEST(KelvoSim, AVanishedProcessorTakesItsPtyWithIt)
{
    SimProcess sim({"--vanish-after", "1"});
    ASSERT_TRUE(sim.Started());
    const int fd = OpenPort(sim.ReadLine());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, MakeFrame(code::StorePermission, {0}), 8).size(), 8u);
    // The line goes down: the port reports a hang-up or an error instead of data.
    bool gone = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!gone && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            std::uint8_t b;
            gone = (p.revents & (POLLHUP | POLLERR)) != 0 || ::read(fd, &b, 1) <= 0;
        }
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    ::close(fd);
}

TEST(KelvoSim, ServesOnATcpPortItPicksAndStopsOnSigterm)
{
    SimProcess sim({"--tcp", "127.0.0.1:0"});
    ASSERT_TRUE(sim.Started());
    const std::string line = sim.ReadLine();
    const std::string prefix = "TCP 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);
    std::string error;
    const net::Socket s = net::Connect("127.0.0.1", static_cast<std::uint16_t>(port), error);
    ASSERT_NE(s, net::kNoSocket) << error;
    // The socket is a file descriptor here, so the pty helpers read it as well.
    const Bytes reply = Exchange(static_cast<int>(s), MakeFrame(code::SystemBlock, {0}), 72);
    EXPECT_EQ(reply, MakeFrame(code::SystemBlock, RecordBytes(DefaultSimMemory().System)));
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    net::Close(s);
}

TEST(KelvoSim, PrintsTheBuildVersion)
{
    SimProcess sim({"--version"});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.ReadAll(), "kelvo-sim " KELVO_VERSION "\n");
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(KelvoSim, HelpListsTheOptionsAndBadOptionsAreRefused)
{
    SimProcess help({"--help"});
    ASSERT_TRUE(help.Started());
    const std::string text = help.ReadAll();
    EXPECT_EQ(help.Wait(), 0);
    for (const char* opt : {"--preset", "--log", "--silent", "--drop-first", "--bad-checksum", "--refuse", "--delay",
                            "--chunk", "--garbage", "--vanish-after", "--tcp", "--late", "--late-code",
                            "--late-from", "--late-every", "--late-count"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;

    for (std::vector<std::string> args : {std::vector<std::string>{"--drop-first", "x"}, {"--refuse", "256"}, {"--frobnicate", "1"},
                                          {"--preset", "/nonexistent/x.dat"}, {"--tcp", "127.0.0.1"},
                                          {"--tcp", "127.0.0.1:65536"}, {"--late-code", "256"},
                                          {"--late-every", "0"}}) {
        SimProcess bad(args);
        ASSERT_TRUE(bad.Started());
        EXPECT_EQ(bad.Wait(), 2) << args[0] << " " << args[1];
    }
}

} // namespace
} // namespace kelvo::sim::test
