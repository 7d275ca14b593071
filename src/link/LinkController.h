#pragma once
// The connection logic without a window: the device search (COM ports first, then bridge
// devices), opening a link, the read-back after the first answer, falling back to the
// next candidate when a new link stays silent, disconnecting, and the bulk requests.
//
// Everything here runs on one thread (the window's, or kelvoctl's), which needs an event
// loop: a link opens and closes on threads of its own and the controller goes on when it
// hears the outcome, so this thread never waits for a port or a device server. The link
// workers post their messages to the MessageSink given at construction; whoever implements
// that sink brings WM_LINK_FAILED and WM_PERMISSION_READ back onto this thread and hands
// them to HandleMessage (QueuedSink does that with queued calls).
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/DeviceListing.h"
#include "link/FrameTap.h"
#include "link/LinkOutcome.h"
#include "link/SerialPort.h"
#include "model/DeviceState.h"

class QObject;
class QTimer;

namespace kelvo {

class CUsbPort;
class HidTransport;
class Link;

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
    // A link is being opened (a candidate of the search, or a lost link coming back).
    virtual void LinkOpening(const LinkId& /*link*/) {}
    // The watched device was looked for again; attempt counts from 1 after the loss.
    virtual void ReconnectAttempt(const LinkId& /*link*/, int /*attempt*/) {}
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

    // The connect button: Disconnect when a link is open or opening, otherwise search and
    // open the first candidate that works, COM ports before bridge devices. Returns at once.
    void Connect();
    void Disconnect();

    // WM_PERMISSION_READ: queue names, system block and image, numbered for progress.
    void ReadBackAll();
    // WM_LINK_FAILED. A failure of a link's first frame moves on to the next candidate.
    // Stale messages (no link open, another kind open, or from a link other than the one
    // open now) are ignored.
    void OnLinkFailed(const msg::WM_LINK_FAILED& m);
    // Handles WM_LINK_FAILED and WM_PERMISSION_READ; false for every other message.
    bool HandleMessage(const Message& m);

    // A bulk transfer on line, or its offline effect (recall from a valid bank, bank export).
    void RequestBulk(int code, std::uint8_t argument);
    // Numbers the queued frames 1..n and shows the progress run.
    void StartProgress();

    bool LinkOpen() const { return linkOpen_; }
    // The search is listing the ports and bridges, or a candidate or a returning link is
    // being opened.
    bool Opening() const;
    // The search is listing the ports and bridges.
    bool Listing() const;
    // Opened, closing or closed links whose worker has not yet been let go of, or a
    // listing whose thread has not ended.
    bool Busy() const;
    int LinkKind() const { return st_.LinkKind; }
    bool DeviceFound() const { return deviceFound_; }
    // The candidates not tried yet, and the one in use.
    const std::deque<QString>& ComCandidates() const { return comCandidates_; }
    const std::deque<QString>& UsbCandidates() const { return usbCandidates_; }
    const QString& ComPortName() const { return comPortName_; }
    const QString& UsbDevicePath() const { return usbDevicePath_; }
    // The link open now (number 0 when none).
    const LinkId& Current() const { return current_; }
    // What the last search's listing found, before the preferred link was taken out.
    const DeviceLists& Listed() const { return listed_; }
    // What became of each candidate of the last search, in the order they were tried.
    const std::vector<CandidateReport>& Reports() const { return reports_; }

    // After a lost link: whether the console watches for its device, and which device.
    bool Watching() const { return watching_; }
    const LinkId& Watched() const { return watched_; }
    // Stops watching (the Disconnect button while off line).
    void StopWatching();
    // One look for the watched device; starts reopening it when it is back (the read-back
    // follows once it answers). Called by the watch timer; true when a look was begun. A
    // look that needs the system's lists runs off this thread (Looking() meanwhile).
    bool TryReconnect();
    bool Looking() const;
    // How many looks for the watched device since it was lost.
    int ReconnectAttempts() const { return attempts_; }

    // The ports and bridges present, as a search would list them, listed off this thread;
    // done follows on it. A listing under way for this is let go of.
    void ListDevices(std::function<void(DeviceLists)> done);

    // Frames and bytes of whichever link is open (set on both).
    void SetFrameTap(FrameTap tap);

    // The link open or opening now, else the one closed last; null before the first.
    const Link* LastLink() const;

private:
    class StampingSink;
    struct Held; // a link and the sink it posts to, which must outlive it

    // Makes the link for the candidate in comPortName_ / usbDevicePath_ and starts opening it.
    void BeginOpen(int kind);
    void OnOpened(Link* link, bool ok);
    void OnClosed(Link* link);
    // The candidates are in: the search proper starts.
    void BeginSearch(DeviceLists lists);
    // Lists what the options say, on whatever thread runs it.
    DeviceListing::Job ListingJob();
    // The link open or opening now starts closing; nothing of it counts any more.
    void RetireActive();
    // The report of the candidate being tried, made when it is missing.
    CandidateReport& Report(int kind, const QString& name);
    void NoteOpenFailure(const Link& link);
    void StartWatching(const LinkId& lost);
    // The remembered link, out of turn; true when its open was begun.
    bool OpenPreferred();
    // The next candidate after one of the given kind; the search fails when none is left.
    void ContinueSearch(int fromKind);
    // Nothing answered: the reports, with what the system says, to the window.
    void SearchFailed();
    // Whether the watched device is in the lists (without opening anything); takes its
    // path when it is.
    bool WatchedDeviceListed(const DeviceLists& lists);
    // The lists a look for the watched device needs, made off this thread.
    DeviceListing::Job WatchJob();
    void Reopen();
    void DropLink();
    void GoOffline();
    std::shared_ptr<HidTransport> HidLayer();

    DeviceState& st_;
    LinkUi& ui_;
    MessageSink* sink_;
    LinkOptions options_;
    FrameTap tap_;

    std::unique_ptr<Held> active_;
    std::vector<std::unique_ptr<Held>> closing_;
    std::unique_ptr<Held> last_;
    bool deferredOpen_ = false; // the active link opens once the closing ones have ended

    bool linkOpen_ = false;
    bool opening_ = false;
    bool deviceFound_ = false;
    bool lookupShown_ = false;  // a link of this search was started
    std::deque<QString> comCandidates_;
    std::deque<QString> usbCandidates_;
    QString comPortName_;
    QString usbDevicePath_;

    LinkId current_;
    std::uint64_t lastNumber_ = 0;
    std::vector<CandidateReport> reports_;
    bool preferredFirst_ = false; // the link opening or open now is the remembered one, tried out of turn
    bool watching_ = false;
    bool reconnecting_ = false;   // the link open now came back by itself and has not answered yet
    int attempts_ = 0;
    LinkId watched_;
    std::unique_ptr<QTimer> watchTimer_;
    std::unique_ptr<DeviceListing> listing_;
    std::unique_ptr<DeviceListing> checkListing_; // "check ports"
    std::unique_ptr<DeviceListing> watchListing_; // a look for a lost link's device
    DeviceLists listed_;
};

// A MessageSink that hands every call to the thread of `context` with a queued call, in
// the order they were made. Calls arriving after the context is gone are dropped.
class QueuedSink : public MessageSink {
public:
    struct Handlers {
        std::function<void(const Message& m)> deliver;
        std::function<void(const std::string& text)> box;
        std::function<void(int sequence)> progress;
    };
    QueuedSink(QObject* context, Handlers handlers);

    void Deliver(const Message& m) override;
    void ShowBox(std::string_view text) override;
    void ReportProgress(int sequence) override;

private:
    QObject* context_;
    std::shared_ptr<const Handlers> handlers_;
};

} // namespace kelvo
