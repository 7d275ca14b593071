#include "link/UsbPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "model/DeviceState.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo {

namespace {
// The bridge's library codes for 115200 baud, no parity, one stop bit, 8 data bits, and
// its inter-byte interval.
constexpr int kRate115200 = 13, kParityNone = 4, kStop1 = 1, kData8 = 4, kInterval = 48;
constexpr int kTimeoutMs = 2000;
} // namespace

// The port's state and its worker. The worker holds a share of it while it runs, so that a
// port destroyed while its worker is stuck leaves the worker something valid to end on.
class CUsbPort::Core : public std::enable_shared_from_this<CUsbPort::Core> {
public:
    Core(DeviceState& st, std::shared_ptr<HidTransport> transport, UsbTiming timing);
    ~Core();

    int Open(MessageSink* owner, const QString& devicePath);
    int Start();
    bool Stop();
    bool Close();
    // The worker did not end in time: it is let go of, reaches nobody any more and ends
    // by itself; this object goes once it has.
    void LeaveBehind();

    bool IsOpen() const { return handle_.load() != -1; }
    bool IsRunning() const { return running_; }
    bool IsPresent();
    QString LastError() const;
    LinkOutcome LastOpenOutcome() const { return openOutcome_; }
    LinkFault LastFault() const { return fault_; }
    QString SerialNumber() const { return serialNumber_; }
    bool Vanished() const { return vanished_; }

    void SetFrameTap(FrameTap tap) { tap_ = std::move(tap); }

    std::uint16_t vendorId_ = 0, productId_ = 0, version_ = 0;

private:
    enum class Stage { Prepare, Write, Read };

    void Worker();
    void PrepareFrame();
    int WriteFrame();
    int ReadReply();
    // Counts a failure of the stage; 0 when the link has failed and the worker must end.
    int Failure();
    void SetFailCount(std::uint8_t n);
    // Takes the next chunk of the transmit record into chunk_; 0 when nothing is left.
    int SendChunk(FrameRecord& tx);
    // Sleeps ms unless Stop comes first; false when it did.
    bool Pause(int ms);
    void Fail(const QString& text);
    // What leaves the worker for the owner: nothing once the worker is left behind.
    void Box(const char* text);
    void Tap(bool out, const std::uint8_t* bytes, std::size_t n);
    void Progress(int sequence);

    DeviceState& st_;
    HidBridge bridge_;
    const UsbTiming timing_;
    FrameTap tap_;
    MessageSink* owner_ = nullptr;
    // Held while something goes to the owner; the owner's pointer is cleared under it.
    std::mutex ownerMutex_;

    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> failPosted_{false};
    std::atomic<LinkFault> fault_{LinkFault::None};
    std::atomic<LinkOutcome> openOutcome_{LinkOutcome::Untried};
    std::atomic<bool> vanished_{false};
    std::thread thread_;
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;

    std::atomic<int> handle_{-1};
    QString devicePath_;
    QString serialNumber_;
    std::array<std::uint8_t, kChunkSize> chunk_{};
    std::vector<std::uint8_t> receive_;
    mutable std::mutex errorMutex_;
    QString lastError_;
};

CUsbPort::CUsbPort(DeviceState& st, std::shared_ptr<HidTransport> transport, UsbTiming timing)
    : core_(std::make_shared<Core>(st, std::move(transport), timing))
{
}

CUsbPort::~CUsbPort()
{
    if (!core_->Close())
        core_->LeaveBehind();
}

int CUsbPort::Open(MessageSink* owner, const QString& devicePath) { return core_->Open(owner, devicePath); }
int CUsbPort::Start() { return core_->Start(); }
bool CUsbPort::Stop() { return core_->Stop(); }
bool CUsbPort::Close() { return core_->Close(); }
bool CUsbPort::IsOpen() const { return core_->IsOpen(); }
bool CUsbPort::IsRunning() const { return core_->IsRunning(); }
bool CUsbPort::IsPresent() { return core_->IsPresent(); }
QString CUsbPort::LastError() const { return core_->LastError(); }
LinkOutcome CUsbPort::LastOpenOutcome() const { return core_->LastOpenOutcome(); }
LinkFault CUsbPort::LastFault() const { return core_->LastFault(); }
QString CUsbPort::SerialNumber() const { return core_->SerialNumber(); }
bool CUsbPort::Vanished() const { return core_->Vanished(); }
std::uint16_t CUsbPort::VendorId() const { return core_->vendorId_; }
std::uint16_t CUsbPort::ProductId() const { return core_->productId_; }
std::uint16_t CUsbPort::Version() const { return core_->version_; }
void CUsbPort::SetFrameTap(FrameTap tap) { core_->SetFrameTap(std::move(tap)); }

CUsbPort::Core::Core(DeviceState& st, std::shared_ptr<HidTransport> transport, UsbTiming timing)
    : st_(st), bridge_(std::move(transport)), timing_(timing), receive_(kReceiveBufferSize)
{
}

CUsbPort::Core::~Core()
{
    // Only a worker that was left behind can still be running here, and it is this thread.
    if (thread_.joinable())
        thread_.detach();
}

void CUsbPort::Core::LeaveBehind()
{
    {
        std::lock_guard lock(ownerMutex_);
        owner_ = nullptr;
        tap_ = {};
    }
    if (thread_.joinable())
        thread_.detach(); // it holds its share of this object until it ends
}

void CUsbPort::Core::Box(const char* text)
{
    std::lock_guard lock(ownerMutex_);
    if (owner_)
        owner_->ShowBox(text);
}

void CUsbPort::Core::Tap(bool out, const std::uint8_t* bytes, std::size_t n)
{
    std::lock_guard lock(ownerMutex_);
    if (tap_)
        tap_(out, bytes, n);
}

void CUsbPort::Core::Progress(int sequence)
{
    std::lock_guard lock(ownerMutex_);
    if (owner_)
        owner_->ReportProgress(sequence);
}

int CUsbPort::Core::Open(MessageSink* owner, const QString& devicePath)
{
    if (!Close())
        return 0;
    {
        std::lock_guard lock(ownerMutex_);
        owner_ = owner;
    }
    {
        std::lock_guard lock(errorMutex_);
        lastError_.clear();
    }
    openOutcome_ = LinkOutcome::Untried;
    const int h = bridge_.CH9326OpenDevicePath(devicePath, 1);
    if (h == -1) {
        openOutcome_ = ClassifyHidOpen(bridge_.OpenError());
        const QString why = bridge_.OpenErrorText();
        if (bridge_.OpenError() == HidOpenError::Permission)
            Box(("USB打开失败！\n" + why).toUtf8().constData());
        else
            Box("USB打开失败！");
        Fail(why.isEmpty() ? QStringLiteral("The USB bridge %1 could not be opened.").arg(devicePath) : why);
        return 0;
    }
    devicePath_ = devicePath;
    if (!bridge_.CH9326GetAttributes(h, &vendorId_, &productId_, &version_)) {
        openOutcome_ = LinkOutcome::Failed;
        Box("获取设备VID PID失败");
        bridge_.CH9326CloseDevice(h);
        Fail(QStringLiteral("The identity of the USB device %1 could not be read.").arg(devicePath));
        return 0;
    }
    if (vendorId_ != kBridgeVendorId || productId_ != kBridgeProductId) {
        openOutcome_ = LinkOutcome::Failed;
        Box("设备VID PID不正确");
        bridge_.CH9326CloseDevice(h);
        Fail(QStringLiteral("The USB device %1 is not the bridge (%2:%3).")
                 .arg(devicePath)
                 .arg(vendorId_, 4, 16, QLatin1Char('0'))
                 .arg(productId_, 4, 16, QLatin1Char('0')));
        return 0;
    }
    bridge_.CH9326SetRate(h, kRate115200, kParityNone, kStop1, kData8, kInterval);
    std::uint16_t inLen = 0, outLen = 0;
    bridge_.CH9326GetBufferLen(h, &inLen, &outLen);
    bridge_.CH9326SetTimeOut(h, kTimeoutMs, kTimeoutMs);
    if (!bridge_.CH9326InitThreadData(h)) {
        openOutcome_ = LinkOutcome::Failed;
        Box("InitThreadData 失败！");
        bridge_.CH9326CloseDevice(h);
        Fail(QStringLiteral("The USB bridge %1 could not start receiving.").arg(devicePath));
        return 0;
    }
    serialNumber_ = bridge_.SerialNumber(h);
    handle_ = h;
    return 1;
}

void CUsbPort::Core::Fail(const QString& text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}

QString CUsbPort::Core::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

int CUsbPort::Core::Start()
{
    if (thread_.joinable() || handle_ == -1)
        return 0;
    {
        // Nothing of an earlier link (a failure count, a half-sent frame) carries over.
        std::lock_guard lock(st_.ImageLock);
        st_.UsbRx.fill(0);
        std::fill(st_.UsbTx.begin() + 4, st_.UsbTx.end(), std::uint8_t{0});
        ForgetReplies(st_, LinkUsb);
    }
    stopRequest_ = false;
    failPosted_ = false;
    fault_ = LinkFault::None;
    vanished_ = false;
    running_ = true;
    thread_ = std::thread([self = shared_from_this()] { self->Worker(); });
    return 1;
}

bool CUsbPort::Core::Stop()
{
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock lock(pauseMutex_);
        stopRequest_ = true;
        pauseWake_.notify_all();
        if (!pauseWake_.wait_for(lock, std::chrono::milliseconds(timing_.joinTimeout), [this] { return !running_; }))
            return false;
    }
    thread_.join(); // it has ended; only its last steps are left
    return true;
}

bool CUsbPort::Core::Close()
{
    const int h = handle_.load();
    if (h == -1 && !thread_.joinable())
        return true;
    // Every pause of the worker wakes on Stop; only a write the system holds up can keep
    // it longer than a moment, and never past the join's limit.
    if (!Stop())
        return false;
    if (h != -1) {
        bridge_.CH9326StopThread(h);
        bridge_.CH9326CloseDevice(h);
        handle_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.closePause));
    }
    return true;
}

bool CUsbPort::Core::IsPresent()
{
    const int h = handle_.load();
    return h != -1 && bridge_.DevicePresent(h);
}

bool CUsbPort::Core::Pause(int ms)
{
    std::unique_lock lock(pauseMutex_);
    return !pauseWake_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return stopRequest_.load(); });
}

void CUsbPort::Core::Worker()
{
    Stage stage = Stage::Prepare;
    while (!stopRequest_) {
        switch (stage) {
        case Stage::Prepare:
            PrepareFrame();
            stage = Stage::Write;
            break;
        case Stage::Write: {
            const int r = WriteFrame();
            if (r > 0)
                stage = Stage::Read;
            else if (r == 0)
                Failure();
            break;
        }
        case Stage::Read: {
            const int r = ReadReply();
            if (r > 0)
                stage = Stage::Prepare;
            else if (r == 0)
                Failure();
            break;
        }
        }
        if (!Pause(timing_.turnPause))
            break;
    }
    {
        std::lock_guard lock(pauseMutex_);
        running_ = false;
    }
    pauseWake_.notify_all();
}

void CUsbPort::Core::PrepareFrame()
{
    std::lock_guard lock(st_.ImageLock);
    if (!st_.Queue.PopInto(st_.UsbTx)) {
        SyncStep(st_);
        st_.UsbTx = st_.SyncFrame;
        // A change frame carries no flags: whatever another link left in the sync record's
        // bookkeeping bytes must not ride along.
        std::fill(st_.UsbTx.begin() + rec::RxStarted, st_.UsbTx.end(), std::uint8_t{0});
    }
}

int CUsbPort::Core::SendChunk(FrameRecord& tx)
{
    chunk_.fill(0);
    const std::size_t pos = GetU16(tx, rec::TxChunkPos);
    const std::size_t total = std::min(FrameSize(tx), kFrameArea);
    if (pos >= total)
        return 0;
    if (pos + kChunkSize < total) {
        std::copy_n(tx.begin() + static_cast<std::ptrdiff_t>(pos), kChunkSize, chunk_.begin());
    } else {
        std::copy(tx.begin() + static_cast<std::ptrdiff_t>(pos), tx.begin() + static_cast<std::ptrdiff_t>(total),
                  chunk_.begin());
        SetU16(tx, rec::TxLastChunk, 1);
    }
    SetU16(tx, rec::TxChunkPos, static_cast<std::uint16_t>(pos + kChunkSize));
    return 1;
}

int CUsbPort::Core::WriteFrame()
{
    const int h = handle_.load();
    if (h == -1)
        return 0;
    std::vector<std::array<std::uint8_t, kChunkSize>> chunks;
    std::vector<std::uint8_t> frame;
    {
        std::lock_guard lock(st_.ImageLock);
        FrameRecord& tx = st_.UsbTx;
        if (tx[rec::TxWritten]) {
            chunks.push_back(chunk_);
        } else {
            while (SendChunk(tx))
                chunks.push_back(chunk_);
        }
        const std::size_t size = std::min(FrameSize(tx), kFrameArea);
        frame.assign(tx.begin(), tx.begin() + static_cast<std::ptrdiff_t>(size));
    }
    for (const auto& c : chunks) {
        const bool written = bridge_.CH9326WriteData(h, c.data(), c.size()) != 0;
        // A write the system held up until the port was given up on touches nothing more.
        if (stopRequest_)
            return -1;
        if (!written) {
            // The next attempt sends the whole frame again, not the rest after a lost chunk.
            std::lock_guard lock(st_.ImageLock);
            SetU16(st_.UsbTx, rec::TxChunkPos, 0);
            SetU16(st_.UsbTx, rec::TxLastChunk, 0);
            if (!IsPresent())
                vanished_ = true;
            return 0;
        }
    }
    Tap(true, frame.data(), frame.size());
    std::uint8_t progress = 0, wait1000 = 0, wait3000 = 0;
    {
        std::lock_guard lock(st_.ImageLock);
        FrameRecord& tx = st_.UsbTx;
        tx[rec::TxWritten] = 1;
        NoteFrameWritten(st_, LinkUsb);
        progress = tx[rec::ProgressSeq];
        wait1000 = tx[rec::Wait1000];
        wait3000 = tx[rec::Wait3000];
        st_.UsbRx.fill(0); // the reply is assembled from its first byte
    }
    if (progress)
        Progress(progress);
    if (wait1000 && !Pause(timing_.pause1000))
        return 1;
    if (wait3000)
        Pause(timing_.pause3000);
    return 1;
}

void CUsbPort::Core::SetFailCount(std::uint8_t n)
{
    std::lock_guard lock(st_.ImageLock);
    st_.UsbTx[rec::FailCount] = n;
}

int CUsbPort::Core::ReadReply()
{
    const int h = handle_.load();
    if (h == -1) {
        Box("设备未连接");
        return 0;
    }
    int idle = 0;
    for (;;) {
        if (stopRequest_)
            return -1;
        const std::size_t waiting = bridge_.CH9326GetThreadDataLen(h);
        if (waiting == 0) {
            if (!IsPresent())
                vanished_ = true;
            if (vanished_ || ++idle > timing_.idleLimit) {
                SetFailCount(kFailureLimit);
                return 0;
            }
            if (!Pause(timing_.idlePoll))
                return -1;
            continue;
        }
        idle = 0;
        std::size_t n = std::min(waiting, receive_.size());
        bridge_.CH9326ReadThreadData(h, receive_.data(), n);
        if (n)
            Tap(false, receive_.data(), n);
        if (FeedBytes(st_, LinkUsb, receive_.data(), n) == 1) {
            std::lock_guard lock(st_.ImageLock);
            st_.UsbTx[rec::TxWritten] = 0;
            return 1;
        }
        if (!Pause(timing_.idlePoll))
            return -1;
    }
}

int CUsbPort::Core::Failure()
{
    std::uint8_t count = 0, permission = 0;
    {
        std::lock_guard lock(st_.ImageLock);
        FrameRecord& tx = st_.UsbTx;
        if (tx[rec::FailCount] < 255)
            ++tx[rec::FailCount];
        count = tx[rec::FailCount];
        permission = tx[rec::PermissionQuery];
    }
    if (count < kFailureLimit)
        return 1; // the stage runs again at the next turn
    stopRequest_ = true;
    if (failPosted_.exchange(true))
        return 0;
    bool refused = false;
    {
        std::lock_guard lock(st_.ImageLock);
        refused = st_.UsbRx[rec::RxRefused] != 0;
    }
    fault_ = !IsPresent() ? LinkFault::Closed : refused ? LinkFault::Refused : LinkFault::Silent;
    std::lock_guard lock(ownerMutex_);
    if (owner_)
        owner_->Deliver(msg::WM_LINK_FAILED{LinkUsb, permission});
    return 0;
}

std::vector<QString> FindBridgeDevices(HidTransport& transport)
{
    HidBridge bridge(std::shared_ptr<HidTransport>(&transport, [](HidTransport*) {}));
    std::vector<QString> found;
    for (unsigned index = 0;; ++index) {
        char buffer[1024] = {};
        const DevicePathResult r = bridge.CH9326GetDevicePath(index, buffer, sizeof buffer);
        if (r == DevicePathResult::NoMoreItems)
            break;
        if (r == DevicePathResult::Failed)
            continue;
        const std::string original = buffer;
        const QString path = QString::fromLocal8Bit(buffer).toUpper();
        const int h = bridge.CH9326OpenDevicePath(path, 1);
        if (h == -1) {
            // Listed as a bridge but closed to this user: keep it, so that opening it says
            // which rule to install instead of "no device".
            if (bridge.OpenError() == HidOpenError::Permission) {
                for (const HidDeviceInfo& d : transport.Enumerate(kBridgeVendorId))
                    if (d.path == original && d.productId == kBridgeProductId) {
                        found.push_back(path);
                        break;
                    }
            }
            continue;
        }
        std::uint16_t vendor = 0, product = 0, version = 0;
        if (bridge.CH9326GetAttributes(h, &vendor, &product, &version) && vendor == kBridgeVendorId &&
            product == kBridgeProductId)
            found.push_back(path);
        bridge.CH9326CloseDevice(h);
    }
    return found;
}

} // namespace kelvo
