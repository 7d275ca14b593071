// The network line on its own: port names, the Telnet stream (commands split across reads,
// 0xFF escaped, negotiation answered without loops) and a line against a small RFC 2217
// server of the test's own on the IPv6 loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdint>
#include <thread>
#include <vector>

#include "link/NetLine.h"
#include "link/TelnetCodec.h"

namespace kelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

TEST(NetAddress, ParsesWhatADeviceServerIsReachedBy)
{
    struct Case {
        const char* name;
        bool ok;
        NetAddress::Mode mode;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"tcp://rack12.venue.lan:4001", true, NetAddress::Mode::Raw, "rack12.venue.lan", 4001},
        {"RFC2217://127.0.0.5:23", true, NetAddress::Mode::Rfc2217, "127.0.0.5", 23},
        {"tcp://[::1]:4001", true, NetAddress::Mode::Raw, "::1", 4001},
        {"rfc2217://[fe80::1]:65535", true, NetAddress::Mode::Rfc2217, "fe80::1", 65535},
        {"\\\\.\\tcp://host:1", true, NetAddress::Mode::Raw, "host", 1},
        {"tcp://host", false, {}, "", 0},
        {"tcp://:4001", false, {}, "", 0},
        {"tcp://::1:4001", false, {}, "", 0},
        {"tcp://[nonsense]:4001", false, {}, "", 0},
        {"tcp://host:0", false, {}, "", 0},
        {"tcp://host:65536", false, {}, "", 0},
        {"tcp://host:40a1", false, {}, "", 0},
        {"tcp://host:-1", false, {}, "", 0},
        {"tcp://user@host:4001", false, {}, "", 0},
        {"tcp://host/path:4001", false, {}, "", 0},
        {"tcp://host:4001/x", false, {}, "", 0},
        {"tcp://[::1]", false, {}, "", 0},
        {"tcp://[::1:4001", false, {}, "", 0},
        {"tcp://[::1]4001", false, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_TRUE(IsNetworkPort(name));
        NetAddress a;
        QString error;
        ASSERT_EQ(ParseNetAddress(name, a, error), c.ok) << error.toStdString();
        if (c.ok) {
            EXPECT_EQ(a.mode, c.mode);
            EXPECT_EQ(a.host, QString::fromLatin1(c.host));
            EXPECT_EQ(a.port, c.port);
        } else {
            EXPECT_TRUE(error.contains(name)) << error.toStdString();
        }
    }
    for (const char* local : {"/dev/ttyUSB0", "COM3", "\\\\.\\COM12", "tcp", "ttytcp://x"})
        EXPECT_FALSE(IsNetworkPort(QString::fromLatin1(local))) << local;
}

// A server's stream: data with an escaped 0xFF, negotiation, a COM-port confirmation.
const Bytes kStream = {'A', IAC, IAC, 'B', IAC, DO, OptBinary, IAC, WILL, OptEcho, 'C', IAC, DO, 5,
                       IAC, SB, OptComPort, ServerOffset + SetBaudRate, 0x00, 0x01, 0xC2, 0x00, IAC, SE,
                       IAC, 241 /* NOP */, 0xFF - 1, IAC, SB, OptComPort, ServerOffset + SetParity, 1, IAC, SE, 'D'};

TEST(TelnetSession, TakesCommandsOutOfTheStreamWhereverTheReadsSplitIt)
{
    const Bytes wantData = {'A', 0xFF, 'B', 'C', 0xFE, 'D'};
    // Binary is agreed already by the greeting; echo and option 5 are refused.
    const Bytes wantReply = {IAC, DONT, OptEcho, IAC, WONT, 5};
    for (std::size_t piece : {kStream.size(), std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
        SCOPED_TRACE(piece);
        Session s;
        s.Greeting();
        Bytes data, reply;
        for (std::size_t i = 0; i < kStream.size(); i += piece)
            s.Feed(kStream.data() + i, std::min(piece, kStream.size() - i), data, reply);
        EXPECT_EQ(data, wantData);
        EXPECT_EQ(reply, wantReply);
        ASSERT_TRUE(s.Confirmed(SetBaudRate));
        EXPECT_EQ(*s.Confirmed(SetBaudRate), (Bytes{0x00, 0x01, 0xC2, 0x00})); // 115200
        ASSERT_TRUE(s.Confirmed(SetParity));
        EXPECT_FALSE(s.Confirmed(SetDataSize));
    }
}

TEST(TelnetSession, AnswersEachChangeOnceAndKnowsWhetherCOMPortControlWasAgreed)
{
    Session s;
    const Bytes greeting = s.Greeting();
    EXPECT_EQ(greeting, (Bytes{IAC, WILL, OptBinary, IAC, WILL, OptSuppressGoAhead, IAC, WILL, OptComPort, IAC, DO,
                               OptBinary, IAC, DO, OptSuppressGoAhead}));
    Bytes data, reply;
    const Bytes agree = {IAC, DO, OptComPort, IAC, WILL, OptBinary, IAC, DO, OptComPort};
    s.Feed(agree.data(), agree.size(), data, reply);
    EXPECT_TRUE(s.ComPortAgreed());
    EXPECT_TRUE(reply.empty()); // all asked for already: no answer, no loop
    const Bytes off = {IAC, WONT, OptBinary, IAC, WONT, OptBinary, IAC, DONT, OptComPort};
    s.Feed(off.data(), off.size(), data, reply);
    EXPECT_EQ(reply, (Bytes{IAC, DONT, OptBinary, IAC, WONT, OptComPort}));
    EXPECT_TRUE(s.ComPortRefused());
    EXPECT_FALSE(s.ComPortAgreed());
    EXPECT_TRUE(data.empty());
}

TEST(TelnetSession, GivesUpOnAServerThatNegotiatesOrSubnegotiatesWithoutEnd)
{
    auto repeated = [](const Bytes& unit, std::size_t times) {
        Bytes out;
        for (std::size_t i = 0; i < times; ++i)
            out.insert(out.end(), unit.begin(), unit.end());
        return out;
    };
    const Bytes will = {IAC, WILL, OptEcho}; // answered every time: echo is never agreed to
    const std::size_t most = Session::kMaxNegotiations;
    Bytes sub = {IAC, SB, OptComPort, SetBaudRate + ServerOffset};
    sub.resize(sub.size() + Session::kMaxSubnegotiation, 0x41);
    struct Case {
        const char* name;
        Bytes stream;
        bool overrun;
        std::size_t answers;
    };
    const Case cases[] = {
        {"options up to the bound", repeated(will, most), false, most},
        {"one option past it", repeated(will, most + 1), true, most},
        {"a subnegotiation at the bound, ended", [&] {
             Bytes b(sub.begin(), sub.end() - 2);
             b.insert(b.end(), {IAC, SE});
             return b;
         }(), false, 0},
        {"a subnegotiation that never ends", sub, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.Greeting();
        Bytes data, reply;
        s.Feed(c.stream.data(), c.stream.size(), data, reply);
        EXPECT_EQ(s.Overrun(), c.overrun);
        EXPECT_EQ(reply.size(), 3 * c.answers);
        EXPECT_TRUE(data.empty());
        // Given up on: nothing more is taken in.
        const Bytes more = {0x10, 0x20, IAC, WILL, OptEcho};
        s.Feed(more.data(), more.size(), data, reply);
        EXPECT_EQ(data.empty(), c.overrun);
    }
    // A frame of ours starts a new budget: a server reporting now and then never runs out.
    Session s;
    s.Greeting();
    Bytes data, reply;
    for (int frame = 0; frame < 10; ++frame) {
        const Bytes burst = repeated(will, most / 2);
        s.Feed(burst.data(), burst.size(), data, reply);
        s.NewExchange();
    }
    EXPECT_FALSE(s.Overrun());
}

TEST(TelnetSession, EscapesDataAndLineSettings)
{
    EXPECT_EQ(Escape(Bytes{0xFF, 0x55, 0xFF}.data(), 3), (Bytes{0xFF, 0xFF, 0x55, 0xFF, 0xFF}));
    // 115200 is 00 01 C2 00; a baud with 0xFF in it has it doubled inside the command.
    EXPECT_EQ(ComPortCommand(SetBaudRate, {0x00, 0x00, 0x00, 0xFF}),
              (Bytes{IAC, SB, OptComPort, SetBaudRate, 0, 0, 0, 0xFF, 0xFF, IAC, SE}));
    const Bytes all = LineSettingsCommands(115200, 8);
    const Bytes head = {IAC, SB, OptComPort, SetBaudRate, 0x00, 0x01, 0xC2, 0x00, IAC, SE,
                        IAC, SB, OptComPort, SetDataSize, 8, IAC, SE,
                        IAC, SB, OptComPort, SetParity, ParityNone, IAC, SE,
                        IAC, SB, OptComPort, SetStopSize, StopOne, IAC, SE};
    ASSERT_GE(all.size(), head.size());
    EXPECT_EQ(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

// A device server of our own on ::1 that agrees to COM-port control, confirms whatever it
// is asked to set, sends a stream with commands in it a byte at a time, echoes back what
// it receives, then hangs up.
class TinyRfc2217Server {
public:
    TinyRfc2217Server()
    {
        listen_ = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof a;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 1) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin6_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TinyRfc2217Server()
    {
        Join();
        if (listen_ >= 0)
            close(listen_);
    }
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int Port() const { return port_; }
    Bytes received; // everything the client sent, read after the join

private:
    bool ReadSome(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        received.insert(received.end(), buf, buf + n);
        return true;
    }
    void Serve()
    {
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0)
            return;
        const Bytes agree = {IAC, DO, OptComPort, IAC, WILL, OptEcho};
        (void)!write(fd, agree.data(), agree.size());
        // Wait for the four settings (stop size is the last of them), then confirm them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto has = [&](std::uint8_t cmd) {
            for (std::size_t i = 0; i + 3 < received.size(); ++i)
                if (received[i] == IAC && received[i + 1] == SB && received[i + 2] == OptComPort && received[i + 3] == cmd)
                    return true;
            return false;
        };
        while (!has(SetStopSize) && std::chrono::steady_clock::now() < deadline)
            ReadSome(fd, 50);
        Bytes out = {IAC, SB, OptComPort, ServerOffset + SetBaudRate, 0x00, 0x01, 0xC2, 0x00, IAC, SE,
                     IAC, SB, OptComPort, ServerOffset + SetDataSize, 8, IAC, SE,
                     IAC, SB, OptComPort, ServerOffset + SetParity, 1, IAC, SE,
                     IAC, SB, OptComPort, ServerOffset + SetStopSize, 1, IAC, SE,
                     0xFF, 0xFF, 0x55, IAC, 241, 0x03};
        for (std::uint8_t b : out) {
            (void)!write(fd, &b, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::size_t before = received.size();
        while (received.size() < before + 5 && std::chrono::steady_clock::now() < deadline)
            ReadSome(fd, 50);
        close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(NetLine, Rfc2217OverIPv6SetsTheLineAndCarriesEveryByte)
{
    auto server = std::make_unique<TinyRfc2217Server>();
    ASSERT_NE(server->Port(), 0) << "no IPv6 loopback here";
    auto line = MakeNetLine();
    QString error;
    ASSERT_TRUE(line->Open(QStringLiteral("rfc2217://[::1]:%1").arg(server->Port()), error)) << error.toStdString();
    const auto failures = line->Configure(115200, LineSettings{}, 4096);
    for (const auto& f : failures)
        ADD_FAILURE() << f.operation << ": " << f.error.toStdString();

    Bytes got;
    for (int i = 0; i < 200 && got.size() < 3; ++i) {
        line->WaitReadable(10);
        std::uint8_t buf[16];
        const std::int64_t n = line->Read(buf, std::min<std::size_t>(sizeof buf, line->Waiting()));
        ASSERT_GE(n, 0);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, (Bytes{0xFF, 0x55, 0x03}));
    const Bytes frame = {0xFF, 0x55, 0x03, 0x00};
    EXPECT_EQ(line->Write(frame.data(), frame.size(), 1000), SerialLine::WriteResult::Ok);

    // The server hangs up once it has the frame: the line is gone and says so.
    for (int i = 0; i < 300 && !line->Gone(); ++i)
        line->WaitReadable(10);
    EXPECT_TRUE(line->Gone());
    EXPECT_TRUE(line->ErrorText().contains(QLatin1String("connection closed"))) << line->ErrorText().toStdString();
    EXPECT_EQ(line->Write(frame.data(), frame.size(), 100), SerialLine::WriteResult::Failed);
    line->Close();
    server->Join();
    // Echo refused (replies must come back unmixed), and the frame with its 0xFF doubled.
    const Bytes& r = server->received;
    const Bytes refuseEcho = {IAC, DONT, OptEcho};
    EXPECT_NE(std::search(r.begin(), r.end(), refuseEcho.begin(), refuseEcho.end()), r.end());
    const Bytes sent = {0xFF, 0xFF, 0x55, 0x03, 0x00};
    ASSERT_GE(r.size(), sent.size());
    EXPECT_EQ(Bytes(r.end() - static_cast<std::ptrdiff_t>(sent.size()), r.end()), sent);
}

// Nothing listens: the open fails at once and says why.
TEST(NetLine, RefusedConnectFailsWithTheSystemsReason)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    close(fd); // bound, never listened: the port is closed
    auto line = MakeNetLine();
    QString error;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(line->Open(QStringLiteral("tcp://localhost:%1").arg(ntohs(a.sin_port)), error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(error.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << error.toStdString();
}

} // namespace
} // namespace kelvo
