#include "link/LinkController.h"

#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include "link/LinuxTraps.h"
#include "link/NetLine.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "link/WindowsOutcome.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo {

namespace {
constexpr int kBaud = 115200;
constexpr int kBufferSize = 115200;
} // namespace

// What a link's worker posts, stamped with the number of the opening it belongs to.
// While `quiet`, the open's error boxes are dropped: a device looked for every second
// must not raise a box each time.
class LinkController::StampingSink : public MessageSink {
public:
    StampingSink(MessageSink* next, std::uint64_t number, bool quiet) : next_(next), number_(number), quiet_(quiet) {}
    void Post(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override
    {
        if (!next_)
            return;
        if (msg == WM_LINK_FAILED)
            next_->PostLinkFailed(number_, wParam, lParam);
        else
            next_->Post(msg, wParam, lParam);
    }
    void ShowBox(std::string_view text) override
    {
        if (next_ && !quiet_)
            next_->ShowBox(text);
    }
    void ReportProgress(int sequence) override
    {
        if (next_)
            next_->ReportProgress(sequence);
    }
    void PostLinkFailed(std::uint64_t, std::intptr_t wParam, std::intptr_t lParam) override
    {
        Post(WM_LINK_FAILED, wParam, lParam);
    }
    void Speak() { quiet_ = false; }

private:
    MessageSink* next_;
    const std::uint64_t number_;
    std::atomic<bool> quiet_;
};

LinkController::LinkController(DeviceState& st, LinkUi& ui, MessageSink* sink, LinkOptions options)
    : st_(st), ui_(ui), sink_(sink ? sink : st.Sink), options_(std::move(options))
{
    serial_ = std::make_unique<CSerialPort>(st_, options_.serialTiming, options_.serialLine);
}

LinkController::~LinkController()
{
    watchTimer_.reset();
    serial_->Close();
    if (usb_)
        usb_->Close();
}

CUsbPort& LinkController::Usb()
{
    if (!usb_) {
        // The bridge layer is only set up once a bridge is looked for.
        if (!options_.hid)
            options_.hid = MakeHidapiTransport();
        usb_ = options_.usbPort ? options_.usbPort(st_, options_.hid) : std::make_unique<CUsbPort>(st_, options_.hid);
        usb_->SetFrameTap(tap_);
    }
    return *usb_;
}

void LinkController::SetFrameTap(FrameTap tap)
{
    tap_ = std::move(tap);
    // The workers read their tap without a lock: it changes only while no link runs.
    if (!linkOpen_) {
        serial_->SetFrameTap(tap_);
        if (usb_)
            usb_->SetFrameTap(tap_);
    }
}

void LinkController::Connect()
{
    if (linkOpen_) {
        Disconnect();
        return;
    }
    if (watching_) {
        // The button reads Disconnect while a lost link is watched for.
        StopWatching();
        ui_.UpdateLinkStatus(1);
        return;
    }
    reports_.clear();
    preferredFirst_ = false;
    comCandidates_.clear();
    for (const QString& name : options_.comPorts ? options_.comPorts() : ListComPortNames())
        if (!name.isEmpty())
            comCandidates_.push_back(name);
    if (!comCandidates_.empty())
        deviceFound_ = true;
    usbCandidates_.clear();
    const std::vector<QString> bridges = options_.bridges ? options_.bridges() : FindBridgeDevices(*HidLayer());
    for (const QString& path : bridges)
        if (!path.isEmpty())
            usbCandidates_.push_back(path);

    int kind = OpenPreferred();
    if (kind == LinkNone)
        kind = OpenNextCandidate(LinkCom);
    if (kind == LinkNone) {
        deviceFound_ = false;
        SearchFailed();
        return;
    }
    deviceFound_ = true;
    ui_.ShowLookup();
    {
        std::lock_guard lock(st_.ImageLock);
        // What the console shows is what the processor is taken to hold until it answers.
        SyncShadowsFromEdit(st_, 1);
        QueueRequest(st_, code::StorePermission, 0);
    }
    StartWorker(kind);
}

int LinkController::OpenPreferred()
{
    const LinkId& p = options_.preferred;
    if (p.name.isEmpty())
        return LinkNone;
    if (p.kind == LinkCom) {
        const auto it = std::find(comCandidates_.begin(), comCandidates_.end(), p.name);
        const bool listed = it != comCandidates_.end();
        if (listed)
            comCandidates_.erase(it);
        // A remembered path the system does not list (a pseudo-terminal, a udev symlink)
        // is still tried while it exists; a network port is always tried (nothing lists it).
        if (!listed && !IsNetworkPort(p.name) && !QFileInfo::exists(PortPath(p.name)))
            return LinkNone;
        comPortName_ = p.name;
    } else if (p.kind == LinkUsb) {
        const auto it = std::find_if(usbCandidates_.begin(), usbCandidates_.end(),
                                     [&](const QString& c) { return c.compare(p.name, Qt::CaseInsensitive) == 0; });
        if (it == usbCandidates_.end())
            return LinkNone;
        usbDevicePath_ = *it;
        usbCandidates_.erase(it);
    } else {
        return LinkNone;
    }
    if (!OpenLink(p.kind))
        return LinkNone;
    preferredFirst_ = true;
    return p.kind;
}

void LinkController::SearchFailed()
{
    // The candidates never reached are reported too, in the order they would have come.
    for (const QString& name : comCandidates_)
        Report(LinkCom, name);
    for (const QString& path : usbCandidates_)
        Report(LinkUsb, path);
    AddSystemTraps(reports_);
    ui_.ShowSearchFailed(reports_);
}

std::shared_ptr<HidTransport> LinkController::HidLayer()
{
    if (!options_.hid)
        options_.hid = MakeHidapiTransport();
    return options_.hid;
}

int LinkController::OpenNextCandidate(int fromKind)
{
    if (fromKind == LinkCom) {
        while (!comCandidates_.empty()) {
            comPortName_ = comCandidates_.front();
            comCandidates_.pop_front();
            if (OpenLink(LinkCom))
                return LinkCom;
        }
    }
    while (!usbCandidates_.empty()) {
        usbDevicePath_ = usbCandidates_.front();
        usbCandidates_.pop_front();
        if (OpenLink(LinkUsb))
            return LinkUsb;
    }
    return LinkNone;
}

int LinkController::OpenLink(int kind)
{
    if (kind != LinkCom && kind != LinkUsb)
        return 0;
    const QString& name = kind == LinkCom ? comPortName_ : usbDevicePath_;
    if (!reconnecting_)
        Report(kind, name);
    // The previous link's worker has ended before its sink goes.
    CloseLink(LinkCom);
    CloseLink(LinkUsb);
    linkSink_ = std::make_unique<StampingSink>(sink_, ++lastNumber_, reconnecting_);
    int ok = 0;
    if (kind == LinkCom) {
        serial_->SetFrameTap(tap_);
        ok = serial_->Open(linkSink_.get(), PortPath(comPortName_), kBaud, 'N', 8, 1, EV_RXCHAR | EV_CTS, kBufferSize);
    } else {
        Usb().SetFrameTap(tap_);
        ok = Usb().Open(linkSink_.get(), usbDevicePath_);
    }
    if (!ok) {
        if (!reconnecting_)
            NoteOpenFailure(kind, name);
        return 0;
    }
    current_ = LinkId{kind, name, kind == LinkUsb ? Usb().SerialNumber() : QString(), lastNumber_};
    st_.LinkKind = kind;
    linkOpen_ = true;
    std::lock_guard lock(st_.ImageLock);
    st_.Queue.Clear();
    return 1;
}

CandidateReport& LinkController::Report(int kind, const QString& name)
{
    for (CandidateReport& r : reports_)
        if (r.kind == kind && r.name == name)
            return r;
    CandidateReport r;
    r.kind = kind;
    r.name = name;
    if (kind == LinkUsb) {
        r.usbIds = true;
        r.vendorId = kBridgeVendorId;
        r.productId = kBridgeProductId;
    } else {
        r.usbIds = PortUsbIds(name, r.vendorId, r.productId);
    }
    reports_.push_back(std::move(r));
    return reports_.back();
}

void LinkController::NoteOpenFailure(int kind, const QString& name)
{
    CandidateReport& r = Report(kind, name);
    if (kind == LinkCom) {
        r.outcome = serial_->LastOpenOutcome();
        r.systemText = serial_->LastError();
    } else {
        r.outcome = Usb().LastOpenOutcome();
        r.systemText = Usb().LastError();
    }
    const QString path = kind == LinkCom ? PortPath(name) : name;
    if (r.outcome == LinkOutcome::Busy)
        r.holder = PortHolder(path);
    else if (r.outcome == LinkOutcome::Permission && kind == LinkCom)
        r.group = DeviceGroup(path);
#ifdef Q_OS_WIN
    NoteWindowsCause(r, path);
#endif
}

void LinkController::StartWorker(int kind)
{
    if (kind == LinkCom)
        serial_->Start();
    else if (kind == LinkUsb)
        Usb().Start();
}

void LinkController::CloseLink(int kind)
{
    if (kind == LinkCom)
        serial_->Close();
    else if (kind == LinkUsb && usb_)
        usb_->Close();
}

void LinkController::GoOffline()
{
    st_.LinkKind = LinkNone;
    linkOpen_ = false;
    current_ = LinkId{};
    st_.TransferBusy = 0;
    ui_.CloseWaiting();
    ui_.UpdateLinkStatus(1);
}

void LinkController::Disconnect()
{
    StopWatching();
    reconnecting_ = false;
    CloseLink(st_.LinkKind);
    GoOffline();
    ui_.LinkClosed();
}

void LinkController::ReadBackAll()
{
    // A late answer of a link closed meanwhile asks for nothing.
    if (!linkOpen_)
        return;
    Report(current_.kind, current_.name).outcome = LinkOutcome::Answered;
    if (reconnecting_) {
        reconnecting_ = false;
        reports_.clear();
        StopWatching();
    }
    if (linkSink_)
        linkSink_->Speak();
    ui_.LinkAnswered(current_);
    std::lock_guard lock(st_.ImageLock);
    QueueRequest(st_, code::Names, 0);
    RequestBulk(code::SystemBlock, 0);
    RequestBulk(code::Image, 0);
    StartProgress();
}

void LinkController::OnLinkFailed(std::intptr_t wParam, std::intptr_t lParam)
{
    // A message without a number is taken for the link open now.
    OnLinkFailedFrom(current_.number, wParam, lParam);
}

void LinkController::OnLinkFailedFrom(std::uint64_t link, std::intptr_t wParam, std::intptr_t lParam)
{
    // Posted by a link that has been closed since: nothing of the present link failed.
    if (!linkOpen_ || wParam != st_.LinkKind || link != current_.number)
        return;
    const int failed = static_cast<int>(wParam);
    const LinkFault why = failed == LinkCom ? serial_->LastFault() : Usb().LastFault();
    if (reconnecting_) {
        // The device is back but its processor does not answer yet: keep watching, quietly.
        reconnecting_ = false;
        CloseLink(failed);
        GoOffline();
        return;
    }
    if (lParam != 0) {
        // The first frame of a new link went unanswered: try the next candidate.
        Report(current_.kind, current_.name).outcome = OutcomeOfFault(why);
        CloseLink(failed);
        const int from = preferredFirst_ ? LinkCom : failed;
        preferredFirst_ = false;
        const int kind = OpenNextCandidate(from);
        if (kind != LinkNone) {
            {
                std::lock_guard lock(st_.ImageLock);
                QueueRequest(st_, code::StorePermission, 0);
            }
            StartWorker(kind);
            return;
        }
        deviceFound_ = false;
        GoOffline();
        SearchFailed();
        return;
    }
    const LinkId lost = current_;
    CloseLink(st_.LinkKind);
    if (options_.reconnectIntervalMs > 0)
        StartWatching(lost);
    GoOffline();
    ui_.ShowLinkLost(lost, why, watching_);
    ui_.LinkClosed();
}

bool LinkController::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    switch (msg) {
    case WM_LINK_FAILED:
        OnLinkFailed(wParam, lParam);
        return true;
    case WM_PERMISSION_READ:
        ReadBackAll();
        return true;
    default:
        return false;
    }
}

void LinkController::RequestBulk(int code, std::uint8_t argument)
{
    std::unique_lock lock(st_.ImageLock);
    if (linkOpen_) {
        QueueRequest(st_, code, argument);
        if (code == code::Image && argument != 0)
            StartProgress();
        else if (code == code::Recall)
            st_.System.CurrentMode = argument;
        else if (code == code::Store) {
            if (argument != 0)
                st_.System.CurrentMode = argument;
            ui_.UpdateLinkStatus(1);
        }
        if (st_.TransferBusy)
            ui_.ShowWaiting();
        return;
    }
    if (!st_.Bank.StoredModesValid)
        return;
    if (code == code::Recall) {
        // Only stored modes can be recalled from the bank; there is no mode 0 or 22 in it.
        if (argument < 1 || argument > kStoredModeCount)
            return;
        st_.Image = st_.Bank.StoredModes[argument - 1];
        st_.System.CurrentMode = argument;
        SyncShadowsFromEdit(st_, 0);
    } else if (code == code::Image && argument != 0) {
        st_.Bank.StoredSystemBlock = st_.System;
        // Its dialog and boxes wait for the user: never under the lock.
        lock.unlock();
        ui_.ExportAll();
    }
}

void LinkController::StartProgress()
{
    std::lock_guard lock(st_.ImageLock);
    const std::size_t n = st_.Queue.Count();
    for (std::size_t i = 0; i < n; ++i)
        st_.Queue.At(i).Record()[rec::ProgressSeq] = static_cast<std::uint8_t>(i + 1);
    ui_.ShowProgress(static_cast<int>(n));
}

QueuedSink::QueuedSink(QObject* context, Handlers handlers)
    : context_(context), handlers_(std::make_shared<const Handlers>(std::move(handlers)))
{
}

void QueuedSink::Post(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    QMetaObject::invokeMethod(
        context_,
        [h = handlers_, msg, wParam, lParam] {
            if (h->post)
                h->post(msg, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void QueuedSink::ShowBox(std::string_view text)
{
    QMetaObject::invokeMethod(
        context_,
        [h = handlers_, s = std::string(text)] {
            if (h->box)
                h->box(s);
        },
        Qt::QueuedConnection);
}

void QueuedSink::PostLinkFailed(std::uint64_t link, std::intptr_t wParam, std::intptr_t lParam)
{
    QMetaObject::invokeMethod(
        context_,
        [h = handlers_, link, wParam, lParam] {
            if (h->linkFailed)
                h->linkFailed(link, wParam, lParam);
            else if (h->post)
                h->post(WM_LINK_FAILED, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void QueuedSink::ReportProgress(int sequence)
{
    QMetaObject::invokeMethod(
        context_,
        [h = handlers_, sequence] {
            if (h->progress)
                h->progress(sequence);
        },
        Qt::QueuedConnection);
}

} // namespace kelvo
