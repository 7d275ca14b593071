// The simulator served over TCP, talked to by a plain socket client on the loopback
// interface. Builds and runs on every platform (under Wine in the Windows stage).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "sim/TcpServer.h"
#include "sim/harness.h"

namespace kelvo::sim::test {
namespace {

// What MakeFrame gives, built in one go (GCC 12 takes MakeFrame's insert, inlined here,
// for an overrun).
Bytes Frame(std::uint8_t code, const Bytes& body)
{
    const std::size_t L = body.size() + 2;
    Bytes f(5 + body.size() + 1);
    f[0] = 0xFF;
    f[1] = 0x55;
    f[2] = static_cast<std::uint8_t>(L & 0xFF);
    f[3] = static_cast<std::uint8_t>(L >> 8);
    f[4] = code;
    std::copy(body.begin(), body.end(), f.begin() + 5);
    unsigned sum = 0;
    for (std::size_t i = 2; i + 1 < f.size(); ++i)
        sum += f[i];
    f.back() = static_cast<std::uint8_t>(sum);
    return f;
}

TEST(ParseHostPort, AcceptsHostsAndPortsAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        unsigned port;
    };
    const Case cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"localhost:5000", true, "localhost", 5000},
        {"[::1]:65535", true, "::1", 65535},
        {"0.0.0.0:4001", true, "0.0.0.0", 4001},
        {"127.0.0.1", false, "", 0},        // no port
        {":4000", false, "", 0},            // no host
        {"127.0.0.1:65536", false, "", 0},  // out of range
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:40x", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"::1:4000", false, "", 0},         // IPv6 needs brackets
        {"[::1]4000", false, "", 0},
        {"[::1", false, "", 0},
        {"", false, "", 0},
        {"[fe80::1%eth0]:23", true, "fe80::1%eth0", 23},
        {"[[x]:14", false, "", 0},          // what a host can hold: a name or an address
        {"[localhost]:14", false, "", 0},
        {"rack 12:4001", false, "", 0},
        {"rack\n12:4001", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host = "unchanged";
        std::uint16_t port = 7;
        std::string error;
        EXPECT_EQ(ParseHostPort(c.text, host, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
            EXPECT_EQ(host, "unchanged") << c.text;
        }
    }
}

// A simulator serving on 127.0.0.1 on a port of its own choosing, on its own thread.
class Served {
public:
    explicit Served(SimFaults faults = {}) : sim(DefaultSimMemory(), std::move(faults)), server(sim)
    {
        std::string error;
        listening = server.Listen("127.0.0.1", 0, error);
        EXPECT_TRUE(listening) << error;
        if (listening)
            thread = std::thread([this] { server.Run([this] { return stop.load(); }); });
    }
    ~Served()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    SimProcessor sim;
    TcpServer server;
    bool listening = false;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class Client {
public:
    explicit Client(std::uint16_t port)
    {
        std::string error;
        s = net::Connect("127.0.0.1", port, error);
        EXPECT_NE(s, net::kNoSocket) << error;
        if (s != net::kNoSocket)
            net::SetReceiveTimeout(s, 100);
    }
    ~Client() { net::Close(s); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the frame and reads until `want` bytes came, the peer closed, or 3 s passed.
    Bytes Exchange(const Bytes& frame, std::size_t want)
    {
        EXPECT_EQ(net::Send(s, frame.data(), frame.size()), static_cast<long>(frame.size()));
        return Read(want);
    }
    Bytes Read(std::size_t want)
    {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        closed = false;
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            std::uint8_t buf[4096];
            const long n = net::Receive(s, buf, sizeof buf);
            if (n == net::kWouldBlock)
                continue;
            if (n <= 0) {
                closed = true;
                break;
            }
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    net::Socket s = net::kNoSocket;
    bool closed = false;
};

TEST(TcpServer, AnswersFramesOverTheLoopbackAndReportsItsPort)
{
    Served served;
    ASSERT_TRUE(served.listening);
    EXPECT_NE(served.server.Port(), 0);
    EXPECT_EQ(served.server.Address(), "127.0.0.1:" + std::to_string(served.server.Port()));

    Client console(served.server.Port());
    const Bytes reply = console.Exchange(Frame(code::SystemBlock, {0}), 72);
    EXPECT_EQ(reply, Frame(code::SystemBlock, RecordBytes(DefaultSimMemory().System)));
    // A frame in two writes with a pause between is still one frame.
    const Bytes frame = Frame(code::StorePermission, {0});
    EXPECT_EQ(net::Send(console.s, frame.data(), 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(console.Exchange(Bytes(frame.begin() + 3, frame.end()), 8).size(), 8u);
}

// The console's read-back, frame by frame over the socket, each reply fed to the
// console's own parser as it arrives.
TEST(TcpServer, ServesTheConsolesWholeReadBack)
{
    Served served;
    ASSERT_TRUE(served.listening);
    Client console(served.server.Port());
    const auto owner = std::make_unique<DeviceState>(); // large: not on the stack
    DeviceState& st = *owner;
    st.LinkKind = LinkCom;

    auto drain = [&] {
        std::lock_guard lock(st.ImageLock);
        FrameRecord& tx = st.TxRecord(LinkCom);
        while (st.Queue.PopInto(tx)) {
            const Bytes frame = FrameBytes(tx);
            EXPECT_EQ(net::Send(console.s, frame.data(), frame.size()), static_cast<long>(frame.size()));
            int verdict = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (verdict != 1 && std::chrono::steady_clock::now() < end) {
                std::uint8_t buf[4096];
                const long n = net::Receive(console.s, buf, sizeof buf);
                if (n > 0)
                    verdict = FeedBytes(st, LinkCom, buf, static_cast<std::size_t>(n));
                else if (n != net::kWouldBlock)
                    break;
            }
            if (verdict != 1)
                return false;
        }
        return true;
    };
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        QueueRequest(st, code::StorePermission, 0);
    }
    ASSERT_TRUE(drain());
    {
        std::lock_guard lock(st.ImageLock);
        QueueRequest(st, code::Names, 0);
        QueueRequest(st, code::SystemBlock, 0);
        QueueRequest(st, code::Image, 0);
    }
    ASSERT_TRUE(drain());

    const SimMemory m = served.sim.Snapshot();
    EXPECT_EQ(st.StorePermission, 1);
    EXPECT_EQ(RecordBytes(st.Image), RecordBytes(m.Image));
    EXPECT_EQ(RecordBytes(st.System), RecordBytes(m.System));
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(Bytes(st.Bank.StoredModes[k].ModeName, st.Bank.StoredModes[k].ModeName + kModeNameSize),
                  Bytes(m.Stored[k].ModeName, m.Stored[k].ModeName + kModeNameSize))
            << "mode " << k + 1;
}

TEST(TcpServer, TurnsAwayASecondConsoleAndTakesTheNextOneAfterAHangUp)
{
    Served served;
    ASSERT_TRUE(served.listening);
    auto first = std::make_unique<Client>(served.server.Port());
    ASSERT_EQ(first->Exchange(Frame(code::StorePermission, {0}), 8).size(), 8u);

    Client second(served.server.Port());
    const Bytes none = second.Exchange(Frame(code::StorePermission, {0}), 8);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(second.closed);
    // The first console is still served.
    EXPECT_EQ(first->Exchange(Frame(code::StorePermission, {0}), 8).size(), 8u);

    first.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Client third(served.server.Port());
    EXPECT_EQ(third.Exchange(Frame(code::StorePermission, {0}), 8).size(), 8u);
}

TEST(TcpServer, AVanishedProcessorClosesTheConnection)
{
    SimFaults faults;
    faults.vanishAfter = 1;
    Served served(faults);
    ASSERT_TRUE(served.listening);
    Client console(served.server.Port());
    EXPECT_EQ(console.Exchange(Frame(code::StorePermission, {0}), 8).size(), 8u);
    EXPECT_TRUE(console.Read(1).empty());
    EXPECT_TRUE(console.closed);
}

TEST(TcpServer, APortInUseIsReported)
{
    Served served;
    ASSERT_TRUE(served.listening);
    SimProcessor other;
    TcpServer second(other);
    std::string error;
    EXPECT_FALSE(second.Listen("127.0.0.1", served.server.Port(), error));
    EXPECT_NE(error.find(std::to_string(served.server.Port())), std::string::npos) << error;
}

} // namespace
} // namespace kelvo::sim::test
