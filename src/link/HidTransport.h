#pragma once
// The HID devices of the computer as the bridge layer sees them: list them, open one by
// path, move whole reports, close. The real transport is hidapi; tests put a fake device
// with the simulated processor behind it in its place.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

struct HidDeviceInfo {
    std::string path; // as the system names it; case matters on Linux
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0; // the device's release number
    QString serial = {};       // the USB serial number; empty when the device has none
};

enum class HidOpenError { None, NotFound, Permission, Busy, Other };

class HidTransport {
public:
    virtual ~HidTransport() = default;

    // Sets the transport up; safe to call more than once.
    virtual void Init() {}
    // The present devices of that vendor (0: every vendor), in the system's order.
    virtual std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorId) = 0;
    // A device number >= 0, or -1 with why in `error` and a text for the user in `text`.
    virtual int Open(const std::string& path, HidOpenError& error, QString& text) = 0;
    // The identity of an open device; false when it cannot be read.
    virtual bool Info(int device, HidDeviceInfo& info) = 0;
    // An output report; report[0] is the report ID. The bytes written, or -1.
    virtual int Write(int device, const std::uint8_t* report, std::size_t n) = 0;
    // A feature report; report[0] is the report ID. The bytes sent, or -1.
    virtual int SendFeature(int device, const std::uint8_t* report, std::size_t n) = 0;
    // One input report into out (at most max bytes), waiting up to timeoutMs for it. The
    // bytes read, 0 when none came in time, -1 when the device failed (unplugged).
    virtual int Read(int device, std::uint8_t* out, std::size_t max, int timeoutMs) = 0;
    virtual void Close(int device) = 0;
};

// hidapi (hidraw on Linux). A device that cannot be opened for lack of permission gets a
// text that names the udev rule to install.
std::shared_ptr<HidTransport> MakeHidapiTransport();

// The text for a bridge at `path` that the user may not open.
QString HidPermissionText(const QString& path);

// Where `cmake --install` put the bridge's udev rule, and whether udev reads a copy of it.
QString InstalledUdevRulePath();
// The same for a program in programDir: <prefix>/bin gives <prefix>/lib/udev/rules.d/...;
// a folder elsewhere (a build tree) gives the configured prefix's.
QString UdevRulePathUnder(const QString& programDir);
bool UdevRuleActive();

// Why an open failed, from the system's text ("...: Permission denied") as the bridge
// library reports it after the open.
HidOpenError ClassifyHidErrorText(const QString& text);

} // namespace kelvo
