#pragma once
// The bridge chip's library, written over a HidTransport: a handle with a 115200-baud serial
// line behind it. Written bytes travel to the chip in output reports, received bytes come
// back in input reports that a reader thread per handle collects into a buffer.
//
// Handles are small numbers >= 0; -1 means failure. Operations report 1 or 0.
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/HidTransport.h"

namespace kelvo {

constexpr std::uint16_t kBridgeVendorId = 0x1A86;
constexpr std::uint16_t kBridgeProductId = 0xE010;

// The chip's report framing, kept in this one place: 32-byte reports whose first byte is the
// count of valid bytes that follow (at most 31). Output reports are written with hidapi's
// convention, a leading report ID (0: the chip uses unnumbered reports), so the buffer
// handed to the transport is 33 bytes. Input reports come without an ID byte.
namespace hidreport {
constexpr std::size_t kReportSize = 32;
constexpr std::size_t kPayload = 31;
constexpr std::uint8_t kReportId = 0x00;
constexpr std::size_t kOutputBufferSize = kReportSize + 1;
using OutputReport = std::array<std::uint8_t, kOutputBufferSize>;
// False (nothing built) when n > 31.
bool PackOutput(const std::uint8_t* data, std::size_t n, OutputReport& out);
// The valid bytes of an input report of n bytes: -1 when the report is malformed (empty,
// count above 31 or beyond the bytes received), else the count, which starts at report[1].
int UnpackInput(const std::uint8_t* report, std::size_t n);
} // namespace hidreport

// What a device path look-up says.
enum class DevicePathResult {
    Written,    // the path of that index is in the buffer
    Failed,     // nothing for this index; later indices may still have one
    NoMoreItems // the index is past the last device: the enumeration ends
};

class HidBridge {
public:
    explicit HidBridge(std::shared_ptr<HidTransport> transport);
    ~HidBridge(); // closes every handle still open
    HidBridge(const HidBridge&) = delete;
    HidBridge& operator=(const HidBridge&) = delete;

    // Once at start; sets the transport up.
    void CH9326DllInt();
    // The path of bridge device `index` (0, 1, 2, ...) into buffer, zero-terminated. Index 0
    // takes a fresh look at the devices present; later indices walk that list.
    DevicePathResult CH9326GetDevicePath(unsigned index, char* buffer, std::size_t size);
    // A handle, or -1. `mode` is kept for the callers' sake: every device opens the same way.
    // A path that differs from a present device's only in letter case opens that device
    // (the search upper-cases paths; Linux device names are case-sensitive).
    int CH9326OpenDevicePath(const QString& path, int mode);
    int CH9326GetAttributes(int handle, std::uint16_t* vendorId, std::uint16_t* productId, std::uint16_t* version);
    // The device's USB serial number; empty when it has none.
    QString SerialNumber(int handle);
    // Line settings in the library's codes (rate 13, parity 4, stop 1, data 4 for 115200 8N1)
    // and the chip's inter-byte interval.
    int CH9326SetRate(int handle, int rate, int parity, int stop, int data, int interval);
    // The report sizes in each direction.
    int CH9326GetBufferLen(int handle, std::uint16_t* inLen, std::uint16_t* outLen);
    int CH9326SetTimeOut(int handle, int readMs, int writeMs);
    // Starts the reader thread of the handle.
    int CH9326InitThreadData(int handle);
    // At most 31 bytes in one output report; 1 when the whole report went out.
    int CH9326WriteData(int handle, const std::uint8_t* data, std::size_t length);
    // Received bytes waiting in the handle's buffer.
    std::size_t CH9326GetThreadDataLen(int handle);
    // length in: room in buffer; out: the bytes delivered, in arrival order.
    int CH9326ReadThreadData(int handle, std::uint8_t* buffer, std::size_t& length);
    int CH9326StopThread(int handle);
    int CH9326CloseDevice(int handle);

    // False once the reader found the device gone (or the handle is not open).
    bool DevicePresent(int handle);
    // Why the last open failed, for the user.
    QString OpenErrorText() const;
    HidOpenError OpenError() const;

    // How long one read of the reader thread waits, so that stopping it is quick.
    static constexpr int kReaderPollMs = 20;
    // How long a stop waits for a reader whose read does not return.
    static constexpr int kReaderStopMs = 1000;
    // Bytes the reader keeps at most; more is dropped (no reply is near this size).
    static constexpr std::size_t kThreadBufferLimit = 1 << 16;

private:
    struct Device {
        int transportId = -1;
        std::string path;
        int readTimeoutMs = 0;
        int writeTimeoutMs = 0;
        std::mutex bufferMutex;
        std::deque<std::uint8_t> buffer;
        std::atomic<bool> stopReader{false};
        std::atomic<bool> gone{false};
        std::thread reader;
        std::mutex writeMutex;
        // The reader's end, and who closes the device: a reader stuck in a read past the
        // stop's bound is left behind and closes the device itself once the read returns.
        std::mutex endMutex;
        std::condition_variable endChanged;
        bool readerEnded = true;
        bool closeOnEnd = false;
    };

    std::shared_ptr<Device> Find(int handle);
    // The reader owns a share of the device and of the transport, so that it may outlive
    // the bridge.
    static void ReaderLoop(HidTransport& transport, Device& d);
    // Stops the reader within kReaderStopMs. True when it has ended; false when it was left
    // behind, with closeIfStuck handing it the device's close.
    static bool StopReader(Device& d, bool closeIfStuck);

    std::shared_ptr<HidTransport> transport_;
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<Device>> devices_;
    int nextHandle_ = 0;
    std::vector<HidDeviceInfo> listed_;
    HidOpenError openError_ = HidOpenError::None;
    QString openErrorText_;
};

} // namespace kelvo
