#include "link/LinkController.h"

#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include "link/DeviceListing.h"
#include "link/Link.h"
#include "link/LinuxTraps.h"
#include "link/NetLine.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "link/WindowsOutcome.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo {

// What a link's worker posts, stamped with the number of the opening it belongs to.
// While `quiet`, the open's error boxes are dropped: a device looked for every second
// must not raise a box each time.
class LinkController::StampingSink : public MessageSink {
public:
    StampingSink(MessageSink* next, std::uint64_t number, bool quiet) : next_(next), number_(number), quiet_(quiet) {}
    void Deliver(const Message& m) override
    {
        if (!next_)
            return;
        if (const auto* f = std::get_if<msg::WM_LINK_FAILED>(&m)) {
            msg::WM_LINK_FAILED stamped = *f;
            stamped.link = number_;
            next_->Deliver(stamped);
        } else {
            next_->Deliver(m);
        }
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
    void Speak() { quiet_ = false; }

private:
    MessageSink* next_;
    const std::uint64_t number_;
    std::atomic<bool> quiet_;
};

struct LinkController::Held {
    std::unique_ptr<StampingSink> sink;
    std::unique_ptr<Link> link; // after the sink, so it goes first
};

LinkController::LinkController(DeviceState& st, LinkUi& ui, MessageSink* sink, LinkOptions options)
    : st_(st), ui_(ui), sink_(sink ? sink : st.Sink), options_(std::move(options)),
      listing_(std::make_unique<DeviceListing>()), watchListing_(std::make_unique<DeviceListing>())
{
}

LinkController::~LinkController()
{
    watchTimer_.reset();
    // The owner's end: the workers are woken and waited for (each wait is bounded by the
    // link's own limits), before the sinks they post to go.
    if (active_)
        active_->link->BeginClose();
    for (auto& h : closing_)
        h->link->Join();
    active_.reset();
    closing_.clear();
    last_.reset();
}

bool LinkController::Listing() const { return listing_->Running(); }
bool LinkController::Opening() const { return opening_ || Listing(); }

bool LinkController::Busy() const
{
    return active_ || !closing_.empty() || listing_->Threads() > 0 || watchListing_->Threads() > 0;
}

const Link* LinkController::LastLink() const
{
    if (active_)
        return active_->link.get();
    if (!closing_.empty())
        return closing_.back()->link.get();
    return last_ ? last_->link.get() : nullptr;
}

void LinkController::SetFrameTap(FrameTap tap)
{
    // A link takes the tap when it is made; its worker reads it without a lock.
    tap_ = std::move(tap);
}

void LinkController::Connect()
{
    if (linkOpen_ || Opening()) {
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
    lookupShown_ = false;
    comCandidates_.clear();
    usbCandidates_.clear();
    // Listing the bridges opens each of them: off this thread, the search goes on from the lists.
    listing_->Start(ListingJob(), [this](DeviceLists lists) { BeginSearch(std::move(lists)); });
}

DeviceListing::Job LinkController::ListingJob()
{
    return [com = options_.comPorts, bridges = options_.bridges, hid = options_.bridges ? nullptr : HidLayer()] {
        DeviceLists lists;
        lists.comPorts = com ? com() : ListComPortNames();
        lists.bridges = bridges ? bridges() : FindBridgeDevices(*hid);
        return lists;
    };
}

void LinkController::ListDevices(std::function<void(DeviceLists)> done)
{
    if (!checkListing_)
        checkListing_ = std::make_unique<DeviceListing>();
    checkListing_->Start(ListingJob(), std::move(done));
}

void LinkController::BeginSearch(DeviceLists lists)
{
    listed_ = std::move(lists);
    for (const QString& name : listed_.comPorts)
        if (!name.isEmpty())
            comCandidates_.push_back(name);
    if (!comCandidates_.empty())
        deviceFound_ = true;
    for (const QString& path : listed_.bridges)
        if (!path.isEmpty())
            usbCandidates_.push_back(path);

    if (!OpenPreferred())
        ContinueSearch(LinkCom);
}

bool LinkController::OpenPreferred()
{
    const LinkId& p = options_.preferred;
    if (p.name.isEmpty())
        return false;
    if (p.kind == LinkCom) {
        const auto it = std::find(comCandidates_.begin(), comCandidates_.end(), p.name);
        const bool listed = it != comCandidates_.end();
        if (listed)
            comCandidates_.erase(it);
        // A remembered path the system does not list (a pseudo-terminal, a udev symlink)
        // is still tried while it exists; a network port is always tried (nothing lists it).
        if (!listed && !IsNetworkPort(p.name) && !QFileInfo::exists(PortPath(p.name)))
            return false;
        comPortName_ = p.name;
    } else if (p.kind == LinkUsb) {
        const auto it = std::find_if(usbCandidates_.begin(), usbCandidates_.end(),
                                     [&](const QString& c) { return c.compare(p.name, Qt::CaseInsensitive) == 0; });
        if (it == usbCandidates_.end())
            return false;
        usbDevicePath_ = *it;
        usbCandidates_.erase(it);
    } else {
        return false;
    }
    preferredFirst_ = true;
    BeginOpen(p.kind);
    return true;
}

void LinkController::ContinueSearch(int fromKind)
{
    // After the remembered link the search starts from the beginning.
    if (preferredFirst_) {
        preferredFirst_ = false;
        fromKind = LinkCom;
    }
    if (fromKind == LinkCom && !comCandidates_.empty()) {
        comPortName_ = comCandidates_.front();
        comCandidates_.pop_front();
        BeginOpen(LinkCom);
        return;
    }
    if (!usbCandidates_.empty()) {
        usbDevicePath_ = usbCandidates_.front();
        usbCandidates_.pop_front();
        BeginOpen(LinkUsb);
        return;
    }
    deviceFound_ = false;
    if (lookupShown_)
        GoOffline();
    else
        ui_.UpdateLinkStatus(1);
    SearchFailed();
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

void LinkController::BeginOpen(int kind)
{
    const QString name = kind == LinkCom ? comPortName_ : usbDevicePath_;
    if (!reconnecting_)
        Report(kind, name);
    RetireActive();
    auto held = std::make_unique<Held>();
    held->sink = std::make_unique<StampingSink>(sink_, ++lastNumber_, reconnecting_);
    if (kind == LinkCom) {
        held->link = std::make_unique<ComLink>(st_, name, options_.serialTiming, options_.serialLine, tap_);
    } else {
        auto port = options_.usbPort ? options_.usbPort(st_, HidLayer()) : std::make_unique<CUsbPort>(st_, HidLayer());
        held->link = std::make_unique<UsbLink>(std::move(port), name, tap_);
    }
    Link* link = held->link.get();
    QObject::connect(link, &Link::opened, link, [this, link](bool ok) { OnOpened(link, ok); });
    QObject::connect(link, &Link::closed, link, [this, link] { OnClosed(link); });
    active_ = std::move(held);
    opening_ = true;
    ui_.LinkOpening(LinkId{kind, name, {}, lastNumber_});
    // One worker on the device records at a time: the next waits for the last to end.
    deferredOpen_ = !closing_.empty();
    if (!deferredOpen_)
        link->BeginOpen(active_->sink.get());
}

void LinkController::OnOpened(Link* link, bool ok)
{
    // A link let go of while it opened closes by itself; nothing waits for it.
    if (!active_ || active_->link.get() != link)
        return;
    opening_ = false;
    if (!ok) {
        if (!reconnecting_)
            NoteOpenFailure(*link);
        const int kind = link->Kind();
        RetireActive();
        if (reconnecting_) {
            // Still away for the console: watched for further.
            reconnecting_ = false;
            ui_.UpdateLinkStatus(1);
            return;
        }
        ContinueSearch(kind);
        return;
    }
    current_ = LinkId{link->Kind(), link->Name(), link->SerialNumber(), lastNumber_};
    st_.LinkKind = link->Kind();
    linkOpen_ = true;
    deviceFound_ = true;
    {
        std::lock_guard lock(st_.ImageLock);
        st_.Queue.Clear();
        // What the console shows is what the processor is taken to hold until it answers.
        if (reconnecting_ || !lookupShown_)
            SyncShadowsFromEdit(st_, 1);
        QueueRequest(st_, code::StorePermission, 0);
    }
    if (!reconnecting_ && !lookupShown_) {
        lookupShown_ = true;
        ui_.ShowLookup();
    }
    link->Start();
    ui_.UpdateLinkStatus(1);
}

void LinkController::OnClosed(Link* link)
{
    const auto it = std::find_if(closing_.begin(), closing_.end(), [link](const auto& h) { return h->link.get() == link; });
    if (it == closing_.end())
        return;
    // Kept until the next one has closed: what it said of its failure is still asked for.
    last_ = std::move(*it);
    closing_.erase(it);
    if (closing_.empty() && deferredOpen_ && active_) {
        deferredOpen_ = false;
        active_->link->BeginOpen(active_->sink.get());
    }
}

void LinkController::RetireActive()
{
    opening_ = false;
    deferredOpen_ = false;
    if (!active_)
        return;
    active_->link->BeginClose();
    closing_.push_back(std::move(active_));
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

void LinkController::NoteOpenFailure(const Link& link)
{
    const int kind = link.Kind();
    CandidateReport& r = Report(kind, link.Name());
    r.outcome = link.LastOpenOutcome();
    r.systemText = link.LastError();
    const QString path = kind == LinkCom ? PortPath(link.Name()) : link.Name();
    if (r.outcome == LinkOutcome::Busy)
        r.holder = PortHolder(path);
    else if (r.outcome == LinkOutcome::Permission && kind == LinkCom)
        r.group = DeviceGroup(path);
#ifdef Q_OS_WIN
    NoteWindowsCause(r, path);
#endif
}

void LinkController::DropLink()
{
    st_.LinkKind = LinkNone;
    linkOpen_ = false;
    current_ = LinkId{};
}

void LinkController::GoOffline()
{
    DropLink();
    st_.TransferBusy = 0;
    ui_.CloseWaiting();
    ui_.UpdateLinkStatus(1);
}

void LinkController::Disconnect()
{
    listing_->Cancel();
    StopWatching();
    reconnecting_ = false;
    // A search under way ends here too.
    comCandidates_.clear();
    usbCandidates_.clear();
    preferredFirst_ = false;
    RetireActive();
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
    if (active_)
        active_->sink->Speak();
    ui_.LinkAnswered(current_);
    std::lock_guard lock(st_.ImageLock);
    QueueRequest(st_, code::Names, 0);
    RequestBulk(code::SystemBlock, 0);
    RequestBulk(code::Image, 0);
    StartProgress();
}

void LinkController::OnLinkFailed(const msg::WM_LINK_FAILED& m)
{
    // A message without a number is taken for the link open now; one posted by a link that
    // has been closed since says nothing of the present link.
    const std::uint64_t link = m.link ? m.link : current_.number;
    if (!linkOpen_ || !active_ || m.kind != st_.LinkKind || link != current_.number)
        return;
    const Link& failed = *active_->link;
    const LinkFault why = failed.LastFault();
    const int kind = failed.Kind();
    if (reconnecting_) {
        // The device is back but its processor does not answer yet: keep watching, quietly.
        reconnecting_ = false;
        RetireActive();
        GoOffline();
        return;
    }
    if (m.permissionQuery != 0) {
        // The first frame of a new link went unanswered: try the next candidate.
        Report(current_.kind, current_.name).outcome = OutcomeOfFault(why);
        RetireActive();
        DropLink();
        ContinueSearch(kind);
        return;
    }
    const LinkId lost = current_;
    RetireActive();
    if (options_.reconnectIntervalMs > 0)
        StartWatching(lost);
    GoOffline();
    ui_.ShowLinkLost(lost, why, watching_);
    ui_.LinkClosed();
}

bool LinkController::HandleMessage(const Message& m)
{
    if (const auto* failed = std::get_if<msg::WM_LINK_FAILED>(&m)) {
        OnLinkFailed(*failed);
        return true;
    }
    if (std::holds_alternative<msg::WM_PERMISSION_READ>(m)) {
        ReadBackAll();
        return true;
    }
    return false;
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

void QueuedSink::Deliver(const Message& m)
{
    QMetaObject::invokeMethod(
        context_,
        [h = handlers_, m] {
            if (h->deliver)
                h->deliver(m);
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
