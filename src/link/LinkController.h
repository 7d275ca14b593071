#pragma once
// The connection logic without a window: the device search (COM ports first, then bridge
// devices), opening a link, the read-back after the first answer, falling back to the
// next candidate when a new link stays silent, disconnecting, and the bulk requests.
//
// Everything here runs on one thread (the window's, or kelvoctl's). The link workers post
// their messages to the MessageSink given at construction; whoever implements that sink
// brings WM_LINK_FAILED and WM_PERMISSION_READ back onto this thread and hands them to
// HandleMessage (QueuedSink does that with queued calls).
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/FrameTap.h"
#include "link/LinkOutcome.h"
#include "link/SerialPort.h"
#include "model/DeviceState.h"

class QObject;
class QTimer;

namespace kelvo {

class CUsbPort;
class HidTransport;

// What connecting does to the windows. The main window and kelvoctl implement it.
class LinkUi {
public:
    virtual ~LinkUi() = default;
    // A link opened during the search: the "Device lookup" notice. It closes by itself once
    // DeviceFound() is 0 again.
    virtual void ShowLookup() {}
    // A numbered run of n frames starts (progress range 0..n); positions arrive through
    // MessageSink::ReportProgress.
    virtual void ShowProgress(int /*n*/) {}
    // A request that waits for the processor is outstanding (TransferBusy is 1).
    virtual void ShowWaiting() {}
    // The link closed: the transfer window goes away and the window is usable again.
    virtual void CloseWaiting() {}
    virtual void UpdateLinkStatus(int /*full*/) {}
    // "不能打开设备!" / "Unable to Open Device!"
    virtual void ShowUnableToOpen() = 0;
    // The search found nothing that answered: what became of each candidate. By default
    // the plain message.
    virtual void ShowSearchFailed(const std::vector<CandidateReport>& /*reports*/) { ShowUnableToOpen(); }
    // A link that was open failed; `watching` when the console now waits for it to come back.
    virtual void ShowLinkLost(const LinkId& /*link*/, LinkFault /*why*/, bool /*watching*/) { ShowUnableToOpen(); }
    // The processor answered on this link (the first answer of a new link).
    virtual void LinkAnswered(const LinkId& /*link*/) {}
    // The link went off line; the system page reloads itself if it is the one shown.
    virtual void LinkClosed() {}
    // Offline full bank request with a valid bank: the bank's save dialog.
    virtual void ExportAll() {}
};

// Where the candidates come from and how the links are made. Every member has a default
// (the computer's own ports and bridges); tests and kelvoctl --port/--usb replace them.
struct LinkOptions {
    // COM port names in the order they are tried; default ListComPortNames().
    std::function<std::vector<QString>()> comPorts;
    // Bridge device paths; default FindBridgeDevices over the transport.
    std::function<std::vector<QString>()> bridges;
    // The serial line under CSerialPort; default the real port.
    SerialLineFactory serialLine;
    SerialTiming serialTiming;
    // The HID transport under the bridge layer; default hidapi.
    std::shared_ptr<HidTransport> hid;
    // Makes the USB link; default CUsbPort(st, hid).
    std::function<std::unique_ptr<CUsbPort>(DeviceState&, std::shared_ptr<HidTransport>)> usbPort;
    // Tried before every other candidate: the last link that answered (kind and name).
    LinkId preferred;
    // How often a lost link's device is looked for; 0: a lost link stays off line.
    int reconnectIntervalMs = 1000;
};

class LinkController {
public:
    // sink receives the workers' messages; st.Sink is used when it is null. It must outlive
    // the controller.
    LinkController(DeviceState& st, LinkUi& ui, MessageSink* sink = nullptr, LinkOptions options = {});
    ~LinkController(); // closes any open link
    LinkController(const LinkController&) = delete;
    LinkController& operator=(const LinkController&) = delete;

    // The connect button: Disconnect when a link is open, otherwise search and open the
    // first candidate that works, COM ports before bridge devices.
    void Connect();
    // Opens the current candidate of that kind (1 COM port, 2 bridge); 1 or 0.
    int OpenLink(int kind);
    void Disconnect();

    // WM_PERMISSION_READ: queue names, system block and image, numbered for progress.
    void ReadBackAll();
    // WM_LINK_FAILED. A failure of a link's first frame moves on to the next candidate.
    // Stale messages (no link open, or another kind open) are ignored.
    void OnLinkFailed(std::intptr_t wParam, std::intptr_t lParam);
    // The same, from the link opened as number `link`: a failure of any other link than
    // the one open now is stale and changes nothing.
    void OnLinkFailedFrom(std::uint64_t link, std::intptr_t wParam, std::intptr_t lParam);
    // Handles WM_LINK_FAILED and WM_PERMISSION_READ; false for every other message.
    bool HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam);

    // A bulk transfer on line, or its offline effect (recall from a valid bank, bank export).
    void RequestBulk(int code, std::uint8_t argument);
    // Numbers the queued frames 1..n and shows the progress run.
    void StartProgress();

    bool LinkOpen() const { return linkOpen_; }
    int LinkKind() const { return st_.LinkKind; }
    bool DeviceFound() const { return deviceFound_; }
    // The candidates not tried yet, and the one in use.
    const std::deque<QString>& ComCandidates() const { return comCandidates_; }
    const std::deque<QString>& UsbCandidates() const { return usbCandidates_; }
    const QString& ComPortName() const { return comPortName_; }
    const QString& UsbDevicePath() const { return usbDevicePath_; }
    // The link open now (number 0 when none).
    const LinkId& Current() const { return current_; }
    // What became of each candidate of the last search, in the order they were tried.
    const std::vector<CandidateReport>& Reports() const { return reports_; }

    // After a lost link: whether the console watches for its device, and which device.
    bool Watching() const { return watching_; }
    const LinkId& Watched() const { return watched_; }
    // Stops watching (the Disconnect button while off line).
    void StopWatching();
    // One look for the watched device; reopens it and starts the read-back when it is
    // back. Called by the watch timer; true when a link was opened.
    bool TryReconnect();

    // Frames and bytes of whichever link is open (set on both).
    void SetFrameTap(FrameTap tap);

    CSerialPort& Serial() { return *serial_; }
    // Made on first use, so the bridge layer is only set up once a bridge is looked for.
    CUsbPort& Usb();

private:
    class StampingSink;
    void CloseLink(int kind);
    // The report of the candidate being tried, made when it is missing.
    CandidateReport& Report(int kind, const QString& name);
    void NoteOpenFailure(int kind, const QString& name);
    void StartWatching(const LinkId& lost);
    // The remembered link, out of turn; the kind opened, or 0.
    int OpenPreferred();
    // Nothing answered: the reports, with what the system says, to the window.
    void SearchFailed();
    // Whether the watched device is there again (without opening anything).
    bool WatchedDevicePresent();
    // Tries the remaining candidates from the given kind on; the kind opened, or 0.
    int OpenNextCandidate(int fromKind);
    void StartWorker(int kind);
    void GoOffline();
    std::shared_ptr<HidTransport> HidLayer();

    DeviceState& st_;
    LinkUi& ui_;
    MessageSink* sink_;
    LinkOptions options_;
    std::unique_ptr<CSerialPort> serial_;
    std::unique_ptr<CUsbPort> usb_;
    FrameTap tap_;

    bool linkOpen_ = false;
    bool deviceFound_ = false;
    std::deque<QString> comCandidates_;
    std::deque<QString> usbCandidates_;
    QString comPortName_;
    QString usbDevicePath_;

    LinkId current_;
    std::uint64_t lastNumber_ = 0;
    std::unique_ptr<StampingSink> linkSink_;
    std::vector<CandidateReport> reports_;
    bool preferredFirst_ = false; // the link open now is the remembered one, tried out of turn
    bool watching_ = false;
    bool reconnecting_ = false;   // the link open now came back by itself and has not answered yet
    LinkId watched_;
    std::unique_ptr<QTimer> watchTimer_;
};

// A MessageSink that hands every call to the thread of `context` with a queued call, in
// the order they were made. Calls arriving after the context is gone are dropped.
class QueuedSink : public MessageSink {
public:
    struct Handlers {
        std::function<void(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)> post;
        std::function<void(const std::string& text)> box;
        std::function<void(int sequence)> progress;
        // WM_LINK_FAILED with the number of the link it came from; `post` when unset.
        std::function<void(std::uint64_t link, std::intptr_t wParam, std::intptr_t lParam)> linkFailed;
    };
    QueuedSink(QObject* context, Handlers handlers);

    void Post(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;
    void ShowBox(std::string_view text) override;
    void ReportProgress(int sequence) override;
    void PostLinkFailed(std::uint64_t link, std::intptr_t wParam, std::intptr_t lParam) override;

private:
    QObject* context_;
    std::shared_ptr<const Handlers> handlers_;
};

} // namespace kelvo
