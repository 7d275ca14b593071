#include "link/LinkController.h"

#include <QObject>

#include "link/PortList.h"
#include "link/UsbPort.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo {

namespace {
constexpr int kBaud = 115200;
constexpr int kBufferSize = 115200;
} // namespace

LinkController::LinkController(DeviceState& st, LinkUi& ui, MessageSink* sink, LinkOptions options)
    : st_(st), ui_(ui), sink_(sink ? sink : st.Sink), options_(std::move(options))
{
    serial_ = std::make_unique<CSerialPort>(st_, options_.serialTiming, options_.serialLine);
}

LinkController::~LinkController()
{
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

    const int kind = OpenNextCandidate(LinkCom);
    if (kind == LinkNone) {
        deviceFound_ = false;
        ui_.ShowUnableToOpen();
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
    int ok = 0;
    if (kind == LinkCom) {
        serial_->SetFrameTap(tap_);
        ok = serial_->Open(sink_, PortPath(comPortName_), kBaud, 'N', 8, 1, EV_RXCHAR | EV_CTS, kBufferSize);
    } else if (kind == LinkUsb) {
        Usb().SetFrameTap(tap_);
        ok = Usb().Open(sink_, usbDevicePath_);
    }
    if (!ok)
        return 0;
    st_.LinkKind = kind;
    linkOpen_ = true;
    std::lock_guard lock(st_.ImageLock);
    st_.Queue.Clear();
    return 1;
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
    st_.TransferBusy = 0;
    ui_.CloseWaiting();
    ui_.UpdateLinkStatus(1);
}

void LinkController::Disconnect()
{
    CloseLink(st_.LinkKind);
    GoOffline();
    ui_.LinkClosed();
}

void LinkController::ReadBackAll()
{
    // A late answer of a link closed meanwhile asks for nothing.
    if (!linkOpen_)
        return;
    std::lock_guard lock(st_.ImageLock);
    QueueRequest(st_, code::Names, 0);
    RequestBulk(code::SystemBlock, 0);
    RequestBulk(code::Image, 0);
    StartProgress();
}

void LinkController::OnLinkFailed(std::intptr_t wParam, std::intptr_t lParam)
{
    // Posted by a link that has been closed since: nothing of the present link failed.
    if (!linkOpen_ || wParam != st_.LinkKind)
        return;
    if (lParam != 0) {
        // The first frame of a new link went unanswered: try the next candidate.
        const int failed = static_cast<int>(wParam);
        CloseLink(failed);
        const int kind = OpenNextCandidate(failed);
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
        ui_.ShowUnableToOpen();
        return;
    }
    CloseLink(st_.LinkKind);
    GoOffline();
    ui_.ShowUnableToOpen();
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
