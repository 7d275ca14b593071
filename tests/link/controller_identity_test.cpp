// Which link a failure came from, the remembered link tried first, the reports of a
// search, and the Linux traps read from a fake system tree.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fake_hid.h"
#include "link/LinkController.h"
#include "link/LinuxTraps.h"
#include "link/UsbPort.h"
#include "link_harness.h"

namespace kelvo::test {
namespace {

class Ui : public LinkUi {
public:
    void ShowUnableToOpen() override { ++unable; }
    void ShowSearchFailed(const std::vector<CandidateReport>& r) override
    {
        reports = r;
        ++unable;
    }
    void LinkAnswered(const LinkId& link) override { answered.push_back(link); }
    int unable = 0;
    std::vector<CandidateReport> reports;
    std::vector<LinkId> answered;
};

struct Console {
    Console(std::vector<QString> ports, LinkId preferred = {})
    {
        LinkOptions o;
        o.comPorts = [ports] { return ports; };
        o.bridges = [] { return std::vector<QString>{}; };
        o.preferred = std::move(preferred);
        o.reconnectIntervalMs = 0;
        Make(std::move(o));
    }
    explicit Console(LinkOptions o) { Make(std::move(o)); }
    void Make(LinkOptions o)
    {
        st.Sink = &sink;
        link = std::make_unique<LinkController>(st, ui, &sink, std::move(o));
    }
    bool Pump(unsigned until, Ms timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        Posted m{};
        while (std::chrono::steady_clock::now() < end) {
            if (!sink.Next(m, std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now())))
                return false;
            link->HandleMessage(m.message);
            if (m.msg == until)
                return true;
        }
        return false;
    }
    // The open goes on on the link's own thread; this waits until it is done.
    bool Opened() { return Eventually([&] { return !link->Opening(); }, 8s); }
    DeviceState st;
    Recorder sink;
    Ui ui;
    std::unique_ptr<LinkController> link;
};

TEST(LinkIdentity, AFailureOfAnEarlierOpeningNeverClosesTheLinkOpenNow)
{
    PtySim sim;
    Console c({sim.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Opened());
    ASSERT_TRUE(c.link->LinkOpen());
    const std::uint64_t first = c.link->Current().number;
    c.link->Disconnect();
    c.link->Connect();
    ASSERT_TRUE(c.Opened());
    ASSERT_TRUE(c.link->LinkOpen());
    const LinkId now = c.link->Current();
    EXPECT_NE(now.number, first);
    EXPECT_EQ(now.kind, LinkCom);
    EXPECT_EQ(now.name, sim.Path());

    // Same kind, same port: only the number tells the old link's late failure apart.
    c.link->HandleMessage(msg::WM_LINK_FAILED{LinkCom, 0, first});
    EXPECT_TRUE(c.link->LinkOpen());
    EXPECT_EQ(c.ui.unable, 0);
    c.link->HandleMessage(msg::WM_LINK_FAILED{LinkCom, 0, now.number});
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_EQ(c.ui.unable, 1);
}

TEST(LinkIdentity, TheRememberedPortIsOpenedBeforeEveryOtherCandidate)
{
    PtySim listedFirst, remembered;
    Console c({listedFirst.Path(), remembered.Path()}, LinkId{LinkCom, remembered.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_PERMISSION_READ, 10s));
    EXPECT_EQ(c.link->ComPortName(), remembered.Path());
    ASSERT_EQ(c.ui.answered.size(), 1u);
    EXPECT_EQ(c.ui.answered[0].name, remembered.Path());
    EXPECT_TRUE(listedFirst.Frames().empty()) << "the first listed port was opened";
    ASSERT_FALSE(c.link->Reports().empty());
    EXPECT_EQ(c.link->Reports()[0].name, remembered.Path());
    EXPECT_EQ(c.link->Reports()[0].outcome, LinkOutcome::Answered);
    EXPECT_EQ(c.link->ComCandidates(), std::deque<QString>{listedFirst.Path()}) << "the rest keep their order";
}

TEST(LinkIdentity, ASilentRememberedPortGivesWayToTheNormalOrder)
{
    sim::SimFaults silent;
    silent.silent = true;
    PtySim answering, quiet(silent);
    Console c({answering.Path(), quiet.Path()}, LinkId{LinkCom, quiet.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_PERMISSION_READ, 15s));
    EXPECT_EQ(c.link->ComPortName(), answering.Path());
    ASSERT_EQ(c.link->Reports().size(), 2u);
    EXPECT_EQ(c.link->Reports()[0].outcome, LinkOutcome::Silent);
    EXPECT_EQ(c.link->Reports()[1].outcome, LinkOutcome::Answered);
}

TEST(LinkIdentity, AFailedSearchReportsEveryCandidate)
{
    QTemporaryDir dir;
    sim::SimFaults refuse;
    refuse.refuseCodes.set(code::StorePermission);
    PtySim refusing(refuse);
    sim::SimFaults quiet;
    quiet.silent = true;
    PtySim silent(quiet);
    const QString gone = dir.filePath("ttyGONE");
    // A remembered port that is not there is not tried at all.
    Console c({gone, silent.Path(), refusing.Path()}, LinkId{LinkCom, dir.filePath("ttyNEVER")});
    c.link->Connect();
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (c.ui.unable == 0 && std::chrono::steady_clock::now() < end)
        c.Pump(WM_LINK_FAILED, 1s);
    ASSERT_EQ(c.ui.unable, 1);
    ASSERT_EQ(c.ui.reports.size(), 3u);
    EXPECT_EQ(c.ui.reports[0].name, gone);
    EXPECT_EQ(c.ui.reports[0].outcome, LinkOutcome::Absent);
    EXPECT_FALSE(c.ui.reports[0].systemText.isEmpty());
    EXPECT_EQ(c.ui.reports[1].outcome, LinkOutcome::Silent);
    EXPECT_EQ(c.ui.reports[2].outcome, LinkOutcome::Refused);
}

TEST(Reconnect, ALostBridgeIsOpenedAgainOnceItIsBack)
{
    auto proc = std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), sim::SimFaults{});
    auto hid = FakeHid::WithSimulator(proc);
    LinkOptions o;
    o.comPorts = [] { return std::vector<QString>{}; };
    o.hid = hid;
    o.usbPort = [](DeviceState& st, std::shared_ptr<HidTransport> t) {
        UsbTiming fast;
        fast.turnPause = 5;
        fast.closePause = 0;
        return std::make_unique<CUsbPort>(st, std::move(t), fast);
    };
    o.reconnectIntervalMs = 60000; // the test looks itself instead of the timer
    Console c(std::move(o));
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_IMAGE_READ, 20s));
    const LinkId was = c.link->Current();

    hid->Unplug("/dev/hidraw0");
    ASSERT_TRUE(c.Pump(WM_LINK_FAILED, 10s));
    EXPECT_FALSE(c.link->LinkOpen());
    ASSERT_TRUE(c.link->Watching());
    EXPECT_EQ(c.link->Watched().name, was.name);
    // The look enumerates off this thread; the device is away, so it opens nothing.
    ASSERT_TRUE(c.link->TryReconnect());
    EXPECT_TRUE(c.link->Looking());
    EXPECT_FALSE(c.link->TryReconnect()) << "one look at a time";
    ASSERT_TRUE(Eventually([&] { return !c.link->Looking(); }, 5s));
    EXPECT_FALSE(c.link->Opening()) << "nothing to open while it is away";
    EXPECT_FALSE(c.link->LinkOpen());

    hid->Replug("/dev/hidraw0");
    ASSERT_TRUE(c.link->TryReconnect());
    ASSERT_TRUE(Eventually([&] { return c.link->Opening() || c.link->LinkOpen(); }, 5s)) << "the device is back: it is opened again";
    EXPECT_FALSE(c.link->TryReconnect()) << "one reconnection at a time";
    ASSERT_TRUE(c.Pump(WM_IMAGE_READ, 20s)) << "the normal read-back";
    EXPECT_GT(c.link->Current().number, was.number);
    EXPECT_TRUE(c.link->LinkOpen());
    EXPECT_FALSE(c.link->Watching());
    EXPECT_EQ(c.ui.answered.size(), 2u);

    // Disconnect while a returning link has not answered yet: the next search is a normal one.
    hid->Unplug("/dev/hidraw0");
    ASSERT_TRUE(c.Pump(WM_LINK_FAILED, 10s));
    hid->Replug("/dev/hidraw0");
    ASSERT_TRUE(c.link->TryReconnect());
    ASSERT_TRUE(Eventually([&] { return c.link->Opening() || c.link->LinkOpen(); }, 5s));
    c.link->Disconnect();
    EXPECT_FALSE(c.link->Watching());
    c.link->Connect();
    ASSERT_TRUE(c.Opened());
    ASSERT_TRUE(c.link->LinkOpen());
    ASSERT_EQ(c.link->Reports().size(), 1u) << "the search reports its candidates again";
    ASSERT_TRUE(c.Pump(WM_PERMISSION_READ, 10s));
    EXPECT_EQ(c.link->Reports()[0].outcome, LinkOutcome::Answered);
}

TEST(LinkOutcomes, QtSerialPortErrorsAreSortedByWhatTheySay)
{
    struct Case {
        QSerialPort::SerialPortError error;
        QString text;
        LinkOutcome outcome;
    };
    const Case cases[] = {
        {QSerialPort::DeviceNotFoundError, "No such file or directory", LinkOutcome::Absent},
        {QSerialPort::PermissionError, QString::fromLocal8Bit(std::strerror(EACCES)), LinkOutcome::Permission},
        {QSerialPort::PermissionError, QString::fromLocal8Bit(std::strerror(EBUSY)), LinkOutcome::Busy},
        {QSerialPort::PermissionError, "Permission error while locking the device", LinkOutcome::Busy},
        {QSerialPort::UnsupportedOperationError, "Inappropriate ioctl for device", LinkOutcome::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifySerialOpen(c.error, c.text), c.outcome) << c.text.toStdString();
    EXPECT_EQ(ClassifyHidErrorText(QStringLiteral("Failed to open a device with path '/dev/hidraw3': ") +
                                   QString::fromLocal8Bit(std::strerror(EACCES))),
              HidOpenError::Permission);
    EXPECT_EQ(ClassifyHidErrorText(QStringLiteral("x: ") + QString::fromLocal8Bit(std::strerror(ENOENT))),
              HidOpenError::NotFound);
    EXPECT_EQ(ClassifyHidErrorText(QStringLiteral("x: ") + QString::fromLocal8Bit(std::strerror(EBUSY))),
              HidOpenError::Busy);
}

// A fake system tree: usb devices in sysfs, processes, installed files.
class FakeSystem {
public:
    FakeSystem() { EXPECT_TRUE(dir_.isValid()); }
    void File(const QString& path, const QByteArray& text = {})
    {
        const QString full = dir_.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void Dir(const QString& path) { QDir().mkpath(dir_.path() + path); }
    void UsbDevice(const QString& name, const char* vid, const char* pid, bool tty)
    {
        File("/sys/bus/usb/devices/" + name + "/idVendor", QByteArray(vid) + "\n");
        File("/sys/bus/usb/devices/" + name + "/idProduct", QByteArray(pid) + "\n");
        Dir("/sys/bus/usb/devices/" + name + "/" + name + ":1.0" + (tty ? "/ttyUSB0" : ""));
    }
    TrapProbe Probe(bool remote) const { return TrapProbe{dir_.path(), remote}; }

private:
    QTemporaryDir dir_;
};

TEST(LinuxTraps, EachTrapIsNamedOnTheCandidateItExplains)
{
    FakeSystem sys;
    sys.UsbDevice("1-2", "1a86", "7523", false); // taken by brltty
    sys.UsbDevice("1-3", "1a86", "7523", true);  // has its tty
    sys.UsbDevice("1-4", "0403", "6001", false); // another adapter
    sys.File("/usr/bin/brltty");
    sys.File("/proc/812/comm", "ModemManager\n");
    sys.File("/etc/udev/rules.d/69-kelvo-bridge.rules");

    std::vector<CandidateReport> reports(3);
    reports[0].kind = LinkCom; // a USB adapter that stayed silent while ModemManager runs
    reports[0].usbIds = true;
    reports[0].outcome = LinkOutcome::Silent;
    reports[1].kind = LinkUsb; // a bridge closed to a remote session
    reports[1].outcome = LinkOutcome::Permission;
    reports[2].kind = LinkCom; // a built-in port: ModemManager leaves it alone
    reports[2].outcome = LinkOutcome::Silent;
    AddSystemTraps(reports, sys.Probe(true));

    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].traps, std::vector<LinkTrap>{LinkTrap::ModemManager});
    EXPECT_EQ(reports[1].traps, std::vector<LinkTrap>{LinkTrap::SeatOnly});
    EXPECT_TRUE(reports[2].traps.empty());
    EXPECT_EQ(reports[3].name, QStringLiteral("USB 1-2"));
    EXPECT_EQ(reports[3].productId, 0x7523);
    EXPECT_EQ(reports[3].traps, std::vector<LinkTrap>{LinkTrap::Brltty});
}

TEST(LinuxTraps, NothingIsClaimedWithoutTheCause)
{
    FakeSystem sys;
    sys.UsbDevice("1-2", "1a86", "7523", false); // no tty, but brltty is not installed
    std::vector<CandidateReport> reports(2);
    reports[0].kind = LinkCom;
    reports[0].usbIds = true;
    reports[0].outcome = LinkOutcome::Busy; // no ModemManager running
    reports[1].kind = LinkUsb;
    reports[1].outcome = LinkOutcome::Permission; // at the seat
    AddSystemTraps(reports, sys.Probe(false));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].traps.empty());
    EXPECT_TRUE(reports[1].traps.empty());
    // Remote, but the rule is not installed: installing it is the fix, not its variant.
    AddSystemTraps(reports, sys.Probe(true));
    EXPECT_TRUE(reports[1].traps.empty());
}

} // namespace
} // namespace kelvo::test
