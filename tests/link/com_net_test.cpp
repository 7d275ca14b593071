// The COM worker on a network line: CSerialPort given a tcp:// name picks the network line
// by itself and reads the processor back through a TCP relay of the test's own (IPv6
// loopback to the simulator's pty); when the relay hangs up, the link fails once and says
// the connection closed.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "link/LinkController.h"
#include "link/SerialPort.h"
#include "link_harness.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo::test {
namespace {

// Passes bytes between one TCP client on ::1 and a pty, until told to hang up.
class Relay {
public:
    explicit Relay(const QString& pty)
    {
        tty_ = open(pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t{};
        if (tty_ >= 0 && tcgetattr(tty_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(tty_, TCSANOW, &t);
        }
        listen_ = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof a;
        if (tty_ < 0 || listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listen_, 1) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin6_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        hangUp_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listen_, tty_})
            if (fd >= 0)
                close(fd);
    }
    int Port() const { return port_; }
    void HangUp() { hangUp_ = true; }

private:
    void Run()
    {
        pollfd l{listen_, POLLIN, 0};
        while (!hangUp_ && poll(&l, 1, 20) == 0) {
        }
        if (hangUp_)
            return;
        const int client = accept(listen_, nullptr, nullptr);
        std::uint8_t buf[4096];
        while (!hangUp_) {
            pollfd p[2] = {{client, POLLIN, 0}, {tty_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const ssize_t n = read(p[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    hangUp_ = true;
                    break;
                }
                (void)!write(i == 0 ? tty_ : client, buf, static_cast<std::size_t>(n));
            }
        }
        close(client);
    }

    int tty_ = -1;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> hangUp_{false};
    std::thread thread_;
};

TEST(ComOverNetwork, ReadsBackThroughARelayAndFailsOnceWhenItHangsUp)
{
    PtySim sim;
    Relay relay(sim.Path());
    ASSERT_NE(relay.Port(), 0);
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkCom;
    CSerialPort port(st);
    ASSERT_EQ(port.Open(&sink, QStringLiteral("tcp://[::1]:%1").arg(relay.Port()), 115200, 'N', 8, 1,
                        EV_RXCHAR | EV_CTS, 115200),
              1)
        << port.LastError().toStdString();
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        QueueRequest(st, code::StorePermission, 0);
    }
    ASSERT_EQ(port.Start(), 1);
    ASSERT_TRUE(sink.WaitFor(WM_PERMISSION_READ, 5s));
    {
        std::lock_guard lock(st.ImageLock);
        QueueRequest(st, code::Names, 0);
        QueueRequest(st, code::SystemBlock, 0);
        QueueRequest(st, code::Image, 0);
    }
    ASSERT_TRUE(sink.WaitFor(WM_IMAGE_READ, 10s));
    {
        const sim::SimMemory mem = sim.processor.Snapshot();
        std::lock_guard lock(st.ImageLock);
        EXPECT_EQ(RecordBytes(st.Image), RecordBytes(mem.Image));
        EXPECT_EQ(RecordBytes(st.System), RecordBytes(mem.System));
    }
    EXPECT_EQ(sink.Count(WM_LINK_FAILED), 0u);
    EXPECT_TRUE(port.LineError().isEmpty());

    relay.HangUp();
    ASSERT_TRUE(sink.WaitFor(WM_LINK_FAILED, 5s));
    EXPECT_TRUE(port.LineError().contains(QLatin1String("connection closed"))) << port.LineError().toStdString();
    EXPECT_TRUE(Eventually([&] { return !port.IsRunning(); }, 3s));
    EXPECT_EQ(sink.Count(WM_LINK_FAILED), 1u);
    for (const Posted& m : sink.Messages()) {
        if (m.msg == WM_LINK_FAILED) {
            EXPECT_EQ(m.Failure().kind, LinkCom);
        }
    }
    port.Close();
}

// A local name keeps the serial port: a pty opens as before.
TEST(ComOverNetwork, ALocalNameStaysASerialPort)
{
    PtySim sim;
    DeviceState st;
    Recorder sink;
    CSerialPort port(st);
    EXPECT_EQ(port.Open(&sink, sim.Path(), 115200, 'N', 8, 1, EV_RXCHAR, 115200), 1) << port.LastError().toStdString();
    port.Close();
    EXPECT_EQ(port.Open(&sink, QStringLiteral("tcp://[::1]"), 115200, 'N', 8, 1, EV_RXCHAR, 115200), 0);
    EXPECT_TRUE(port.LastError().contains(QLatin1String("no port number"))) << port.LastError().toStdString();
}

// The console remembers the last link that answered; a network one is tried first like any
// other, though no port list names it and no file stands for it.
TEST(ComOverNetwork, ARememberedNetworkPortIsOpenedFirst)
{
    PtySim listed, behindTheRelay;
    Relay relay(behindTheRelay.Path());
    ASSERT_NE(relay.Port(), 0);
    struct Ui : LinkUi {
        void ShowUnableToOpen() override {}
        void LinkAnswered(const LinkId& link) override { answered.push_back(link); }
        std::vector<LinkId> answered;
    } ui;
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    LinkOptions o;
    o.comPorts = [&] { return std::vector<QString>{listed.Path()}; };
    o.bridges = [] { return std::vector<QString>{}; };
    const QString network = QStringLiteral("tcp://[::1]:%1").arg(relay.Port());
    o.preferred = LinkId{LinkCom, network};
    o.reconnectIntervalMs = 0;
    LinkController link(st, ui, &sink, std::move(o));
    link.Connect();
    ASSERT_TRUE(Eventually([&] { return !link.Opening(); }, 5s));
    ASSERT_TRUE(link.LinkOpen());
    EXPECT_EQ(link.ComPortName(), network);
    ASSERT_TRUE(sink.WaitFor(WM_PERMISSION_READ, 5s));
    EXPECT_TRUE(listed.Frames().empty()) << "the listed port was opened before the remembered one";
    EXPECT_FALSE(behindTheRelay.Frames().empty());
    link.Disconnect();
}

} // namespace
} // namespace kelvo::test
