// The bridge layer over a fake HID device: the report framing in both directions, the
// device enumeration and the bridge search, and what a user without access is told.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_hid.h"
#include "link/HidBridge.h"
#include "link/UsbPort.h"
#include "link_harness.h"
#include "model/DeviceState.h"

namespace kelvo::test {
namespace {

std::shared_ptr<FakeHid> OneBridge(bool denied = false)
{
    return std::make_shared<FakeHid>(
        std::vector<FakeHidDevice>{{{"/dev/hidraw3", kBridgeVendorId, kBridgeProductId, 0x0100}, denied, nullptr}});
}

TEST(HidFraming, OutputReportsCarryReportIdZeroThenTheCount)
{
    auto hid = OneBridge();
    HidBridge bridge(hid);
    const int h = bridge.CH9326OpenDevicePath("/dev/hidraw3", 1);
    ASSERT_NE(h, -1);

    Bytes full(31);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint8_t>(0xA0 + i);
    const Bytes three{0xFF, 0x55, 0x03};
    ASSERT_EQ(bridge.CH9326WriteData(h, full.data(), full.size()), 1);
    ASSERT_EQ(bridge.CH9326WriteData(h, three.data(), three.size()), 1);
    Bytes tooLong(32, 0x11);
    EXPECT_EQ(bridge.CH9326WriteData(h, tooLong.data(), tooLong.size()), 0) << "32 bytes do not fit one report";

    const auto writes = hid->Writes();
    ASSERT_EQ(writes.size(), 2u) << "the over-long write reached the device";
    EXPECT_EQ(hid->BadReports(), 0);
    EXPECT_EQ(writes[0].report[1], 31);
    EXPECT_EQ(Bytes(writes[0].report.begin() + 2, writes[0].report.end()), full);
    Bytes expect(33, 0);
    expect[1] = 3;
    std::copy(three.begin(), three.end(), expect.begin() + 2);
    EXPECT_EQ(writes[1].report, expect) << "a short write is zero-padded behind its count";
}

TEST(HidFraming, InputReportsGiveOnlyTheirCountedBytes)
{
    auto hid = OneBridge();
    HidBridge bridge(hid);
    const int h = bridge.CH9326OpenDevicePath("/dev/hidraw3", 1);
    ASSERT_NE(h, -1);

    Bytes full(32, 0xEE);
    full[0] = 2;
    full[1] = 0x01;
    full[2] = 0x02; // the rest is padding and must not come through
    hid->Inject(full);
    hid->Inject({1, 0x03});     // a report shorter than 32 bytes, still whole
    Bytes over(33, 0x66);
    over[0] = 32;
    hid->Inject(over);            // count above 31, even with the bytes there
    hid->Inject({5, 0x77, 0x78}); // count beyond the bytes that came
    Bytes zero(32, 0x99);
    zero[0] = 0;
    hid->Inject(zero); // nothing valid
    Bytes max(32, 0x04);
    max[0] = 31;
    hid->Inject(max);
    ASSERT_TRUE(bridge.CH9326InitThreadData(h));

    ASSERT_TRUE(Eventually([&] { return bridge.CH9326GetThreadDataLen(h) >= 34; }, 2000ms));
    std::this_thread::sleep_for(50ms); // anything wrongly let through would show now
    Bytes got(64);
    std::size_t n = got.size();
    ASSERT_EQ(bridge.CH9326ReadThreadData(h, got.data(), n), 1);
    got.resize(n);
    Bytes expect{0x01, 0x02, 0x03};
    expect.resize(34, 0x04);
    EXPECT_EQ(got, expect);
    EXPECT_EQ(bridge.CH9326GetThreadDataLen(h), 0u) << "read data is removed from the buffer";

    // A read takes no more than asked for, and the rest stays in order.
    hid->Inject({3, 0x10, 0x11, 0x12});
    ASSERT_TRUE(Eventually([&] { return bridge.CH9326GetThreadDataLen(h) == 3; }, 2000ms));
    std::uint8_t two[2];
    n = 2;
    bridge.CH9326ReadThreadData(h, two, n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(two[1], 0x11);
    n = 2;
    bridge.CH9326ReadThreadData(h, two, n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(two[0], 0x12);
    EXPECT_EQ(bridge.CH9326CloseDevice(h), 1);
    EXPECT_EQ(hid->OpenCount(), 0u);
}

TEST(HidFraming, AnUnpluggedDeviceIsNoLongerPresent)
{
    auto hid = OneBridge();
    HidBridge bridge(hid);
    const int h = bridge.CH9326OpenDevicePath("/dev/hidraw3", 1);
    ASSERT_TRUE(bridge.CH9326InitThreadData(h));
    EXPECT_TRUE(bridge.DevicePresent(h));
    hid->Unplug("/dev/hidraw3");
    EXPECT_TRUE(Eventually([&] { return !bridge.DevicePresent(h); }, 2000ms));
    const std::uint8_t b = 1;
    EXPECT_EQ(bridge.CH9326WriteData(h, &b, 1), 0);
    EXPECT_EQ(bridge.CH9326StopThread(h), 1) << "a reader that ended by itself still stops cleanly";
    EXPECT_FALSE(bridge.DevicePresent(-1));
}

TEST(BridgeSearch, EnumerationEndsWithAnExplicitResult)
{
    auto hid = std::make_shared<FakeHid>(std::vector<FakeHidDevice>{
        {{"/dev/hidraw1", kBridgeVendorId, kBridgeProductId, 1}, false, nullptr},
        {{"/dev/hidraw2", 0x046D, 0xC52B, 1}, false, nullptr}, // another vendor's device
        {{"/dev/hidraw5", kBridgeVendorId, kBridgeProductId, 1}, false, nullptr},
    });
    HidBridge bridge(hid);
    std::vector<std::string> paths;
    char buffer[1024];
    unsigned i = 0;
    for (; i < 10; ++i) {
        const DevicePathResult r = bridge.CH9326GetDevicePath(i, buffer, sizeof buffer);
        if (r == DevicePathResult::NoMoreItems)
            break;
        ASSERT_EQ(r, DevicePathResult::Written);
        paths.emplace_back(buffer);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw5"}));
    EXPECT_EQ(bridge.CH9326GetDevicePath(0, buffer, 5), DevicePathResult::Failed) << "a path that does not fit";
}

TEST(BridgeSearch, KeepsBridgesInOrderUpperCasedAndOpensThemAgain)
{
    auto hid = std::make_shared<FakeHid>(std::vector<FakeHidDevice>{
        {{"/dev/hidraw4", kBridgeVendorId, 0x5523, 1}, false, nullptr}, // same vendor, other chip
        {{"/dev/hidraw2", kBridgeVendorId, kBridgeProductId, 1}, false, nullptr},
        {{"/dev/hidraw0", kBridgeVendorId, kBridgeProductId, 1}, false, nullptr},
        {{"/dev/hidraw7", kBridgeVendorId, kBridgeProductId, 1}, true, nullptr}, // no access
    });
    const std::vector<QString> found = FindBridgeDevices(*hid);
    EXPECT_EQ(found, (std::vector<QString>{"/DEV/HIDRAW2", "/DEV/HIDRAW0", "/DEV/HIDRAW7"}));
    EXPECT_EQ(hid->OpenCount(), 0u) << "every probe is closed again";

    // The upper-cased name still opens the device on a case-sensitive system.
    DeviceState st;
    Recorder sink;
    CUsbPort port(st, hid);
    EXPECT_EQ(port.Open(&sink, found[0]), 1) << port.LastError().toStdString();
    EXPECT_EQ(port.VendorId(), kBridgeVendorId);
    EXPECT_EQ(port.ProductId(), kBridgeProductId);
    ASSERT_FALSE(hid->Features().empty()) << "the line is configured at open";
    port.Close();
    EXPECT_EQ(hid->OpenCount(), 0u);
}

TEST(BridgeOpen, FailuresSayWhyAndLeaveTheLinkClosed)
{
    struct Case {
        const char* name;
        FakeHidDevice device;
        QString path;
        const char* box;
        const char* reason; // part of LastError
    };
    const Case cases[] = {
        {"permission", {{"/dev/hidraw3", kBridgeVendorId, kBridgeProductId, 1}, true, nullptr}, "/dev/hidraw3",
         "USB打开失败！", "lib/udev/rules.d/69-kelvo-bridge.rules"},
        {"absent", {{"/dev/hidraw3", kBridgeVendorId, kBridgeProductId, 1}, false, nullptr}, "/dev/hidraw9",
         "USB打开失败！", "/dev/hidraw9"},
        {"other product", {{"/dev/hidraw3", kBridgeVendorId, 0x5523, 1}, false, nullptr}, "/dev/hidraw3",
         "设备VID PID不正确", "not the bridge"},
        {"other vendor", {{"/dev/hidraw3", 0x10C4, kBridgeProductId, 1}, false, nullptr}, "/dev/hidraw3",
         "设备VID PID不正确", "not the bridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hid = std::make_shared<FakeHid>(std::vector<FakeHidDevice>{c.device});
        DeviceState st;
        Recorder sink;
        CUsbPort port(st, hid);
        EXPECT_EQ(port.Open(&sink, c.path), 0);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Start(), 0) << "no worker without a device";
        EXPECT_NE(port.LastError().indexOf(QString::fromUtf8(c.reason)), -1) << port.LastError().toStdString();
        ASSERT_FALSE(sink.Boxes().empty());
        EXPECT_EQ(sink.Boxes()[0].rfind(c.box, 0), 0u) << sink.Boxes()[0];
        EXPECT_EQ(hid->OpenCount(), 0u);
    }
}

TEST(BridgeOpen, ThePermissionBoxTellsHowToInstallTheRule)
{
    auto hid = OneBridge(true);
    DeviceState st;
    Recorder sink;
    CUsbPort port(st, hid);
    ASSERT_EQ(port.Open(&sink, "/DEV/HIDRAW3"), 0);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    const std::string box = sink.Boxes()[0];
    EXPECT_NE(box.find("/dev/hidraw3"), std::string::npos) << "the real device name, not the upper-cased one";
    EXPECT_NE(box.find("lib/udev/rules.d/69-kelvo-bridge.rules"), std::string::npos);
    EXPECT_NE(box.find("udevadm"), std::string::npos);
}

TEST(HidapiTransport, AnAbsentPathIsReportedNotPresent)
{
    // The real hidapi build; no bridge is attached to this machine.
    auto hid = MakeHidapiTransport();
    HidBridge bridge(hid);
    bridge.CH9326DllInt();
    EXPECT_EQ(bridge.CH9326OpenDevicePath("/dev/hidraw-kelvo-absent", 1), -1);
    EXPECT_EQ(bridge.OpenError(), HidOpenError::NotFound);
    for (const QString& path : FindBridgeDevices(*hid))
        EXPECT_FALSE(path.isEmpty());
}

} // namespace
} // namespace kelvo::test
