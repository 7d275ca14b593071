#pragma once
// The USB link: the bridge device opened through the bridge layer and one worker thread
// that drives the exchange with the processor, one frame at a time: take a queued request
// or the next sync frame, write it in 31-byte chunks, collect and parse the reply.
//
// The worker takes ImageLock only while it touches the images, the queue or the frame
// records, never while it sleeps or waits for the processor.
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "link/FrameTap.h"
#include "link/HidBridge.h"
#include "link/HidTransport.h"
#include "link/LinkOutcome.h"
#include "model/Frames.h"

namespace kelvo {

struct DeviceState;
class MessageSink;

// Waits and pauses of the exchange, in milliseconds. The defaults are the protocol's.
struct UsbTiming {
    int turnPause = 50;   // after every turn of the worker
    int idlePoll = 100;   // between looks for reply bytes
    int idleLimit = 15;   // empty looks in a row that are still waited out (about 1.5 s)
    int pause1000 = 1000; // after writing a frame flagged to wait 1000 ms
    int pause3000 = 3000; // after writing a frame flagged to wait 3000 ms
    int closePause = 200; // after closing the device
    int joinTimeout = 5000; // for the worker to end when stopped
};

class CUsbPort {
public:
    explicit CUsbPort(DeviceState& st, std::shared_ptr<HidTransport> transport = MakeHidapiTransport(),
                      UsbTiming timing = {});
    // Bounded: a worker that does not end within the join's limit (a write the system
    // holds up) is left behind with what it uses, posts nothing more and ends by itself.
    ~CUsbPort();
    CUsbPort(const CUsbPort&) = delete;
    CUsbPort& operator=(const CUsbPort&) = delete;

    // Opens the bridge at devicePath and sets its line up. owner receives WM_LINK_FAILED,
    // progress reports and the open failure boxes; it must outlive the link. 1 or 0;
    // LastError() says why.
    int Open(MessageSink* owner, const QString& devicePath);
    // Starts the worker; 0 when no device is open or a worker exists.
    int Start();
    // Ends the worker; bounded. True when it has ended.
    bool Stop();
    // Stop, end the reader, close the device; bounded. False when the worker did not end in time.
    bool Close();

    bool IsOpen() const;
    bool IsRunning() const;
    // Present while the handle is valid and the device has not gone away.
    bool IsPresent();
    QString LastError() const;
    // What became of the last open that failed.
    LinkOutcome LastOpenOutcome() const;
    // Why the last link failed after it was open.
    LinkFault LastFault() const;
    // The bridge's USB serial number, when the system gives one.
    QString SerialNumber() const;
    // True once the running link failed because the bridge went away.
    bool Vanished() const;
    std::uint16_t VendorId() const;
    std::uint16_t ProductId() const;
    std::uint16_t Version() const;

    // Set while no worker runs.
    void SetFrameTap(FrameTap tap);

    // Failures of one exchange that end the link.
    static constexpr int kFailureLimit = 6;
    // Room for the longest reply (2719 bytes) and more.
    static constexpr std::size_t kReceiveBufferSize = 4096;

private:
    class Core; // all the worker uses, shared with it
    std::shared_ptr<Core> core_;
};

// The bridge devices present: paths of devices with vendor 0x1A86 and product 0xE010, in
// enumeration order, upper-cased as the search has always given them (CUsbPort::Open finds
// the device again whatever the case). Each is opened and closed once to read its
// identity; a bridge the user may not open is kept, so that opening it reports why.
std::vector<QString> FindBridgeDevices(HidTransport& transport);

} // namespace kelvo
