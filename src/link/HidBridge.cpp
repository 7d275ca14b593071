#include "link/HidBridge.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace kelvo {

namespace hidreport {

bool PackOutput(const std::uint8_t* data, std::size_t n, OutputReport& out)
{
    if (n > kPayload)
        return false;
    out.fill(0);
    out[0] = kReportId;
    out[1] = static_cast<std::uint8_t>(n);
    if (n)
        std::memcpy(out.data() + 2, data, n);
    return true;
}

int UnpackInput(const std::uint8_t* report, std::size_t n)
{
    if (n == 0)
        return -1;
    const std::size_t count = report[0];
    if (count > kPayload || count + 1 > n)
        return -1;
    return static_cast<int>(count);
}

} // namespace hidreport

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

HidBridge::HidBridge(std::shared_ptr<HidTransport> transport) : transport_(std::move(transport)) {}

HidBridge::~HidBridge()
{
    std::vector<int> handles;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [h, d] : devices_)
            handles.push_back(h);
    }
    for (int h : handles)
        CH9326CloseDevice(h);
}

void HidBridge::CH9326DllInt() { transport_->Init(); }

DevicePathResult HidBridge::CH9326GetDevicePath(unsigned index, char* buffer, std::size_t size)
{
    std::lock_guard lock(mutex_);
    if (index == 0)
        listed_ = transport_->Enumerate(kBridgeVendorId);
    if (index >= listed_.size())
        return DevicePathResult::NoMoreItems;
    const std::string& path = listed_[index].path;
    if (!buffer || path.empty() || path.size() + 1 > size)
        return DevicePathResult::Failed;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return DevicePathResult::Written;
}

int HidBridge::CH9326OpenDevicePath(const QString& path, int /*mode*/)
{
    std::string target = path.toStdString();
    // Windows names match in any case, Linux names only exactly: find the device present
    // under this name, exactly if possible, else in another case when only one fits.
    const std::vector<HidDeviceInfo> present = transport_->Enumerate(0);
    const auto exact = std::find_if(present.begin(), present.end(), [&](const HidDeviceInfo& d) { return d.path == target; });
    if (exact == present.end()) {
        const auto matches = std::count_if(present.begin(), present.end(),
                                           [&](const HidDeviceInfo& d) { return SameIgnoringCase(d.path, target); });
        if (matches == 1)
            target = std::find_if(present.begin(), present.end(), [&](const HidDeviceInfo& d) {
                         return SameIgnoringCase(d.path, target);
                     })->path;
    }

    HidOpenError error = HidOpenError::None;
    QString text;
    const int id = transport_->Open(target, error, text);
    std::lock_guard lock(mutex_);
    openError_ = error;
    openErrorText_ = text;
    if (id < 0)
        return -1;
    auto d = std::make_shared<Device>();
    d->transportId = id;
    d->path = target;
    const int handle = nextHandle_++;
    devices_[handle] = std::move(d);
    return handle;
}

std::shared_ptr<HidBridge::Device> HidBridge::Find(int handle)
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
}

QString HidBridge::SerialNumber(int handle)
{
    auto d = Find(handle);
    HidDeviceInfo info;
    return d && transport_->Info(d->transportId, info) ? info.serial : QString();
}

int HidBridge::CH9326GetAttributes(int handle, std::uint16_t* vendorId, std::uint16_t* productId,
                                   std::uint16_t* version)
{
    auto d = Find(handle);
    HidDeviceInfo info;
    if (!d || !transport_->Info(d->transportId, info))
        return 0;
    if (vendorId)
        *vendorId = info.vendorId;
    if (productId)
        *productId = info.productId;
    if (version)
        *version = info.version;
    return 1;
}

int HidBridge::CH9326SetRate(int handle, int rate, int parity, int stop, int data, int interval)
{
    auto d = Find(handle);
    if (!d)
        return 0;
    // The chip's line configuration travels in a feature report carrying the codes as the
    // callers give them: rate, parity, stop bits, data bits, inter-byte interval.
    // Unverified on hardware: the layout follows the codes' order and has not been checked
    // against a bridge yet.
    hidreport::OutputReport report{};
    report[0] = hidreport::kReportId;
    report[1] = static_cast<std::uint8_t>(rate);
    report[2] = static_cast<std::uint8_t>(parity);
    report[3] = static_cast<std::uint8_t>(stop);
    report[4] = static_cast<std::uint8_t>(data);
    report[5] = static_cast<std::uint8_t>(interval);
    return transport_->SendFeature(d->transportId, report.data(), report.size()) >= 0 ? 1 : 0;
}

int HidBridge::CH9326GetBufferLen(int handle, std::uint16_t* inLen, std::uint16_t* outLen)
{
    if (!Find(handle))
        return 0;
    if (inLen)
        *inLen = hidreport::kReportSize;
    if (outLen)
        *outLen = hidreport::kReportSize;
    return 1;
}

int HidBridge::CH9326SetTimeOut(int handle, int readMs, int writeMs)
{
    auto d = Find(handle);
    if (!d)
        return 0;
    // Kept for the callers; reads never block here (the reader thread collects), and a
    // report write returns as soon as the system has taken it.
    d->readTimeoutMs = readMs;
    d->writeTimeoutMs = writeMs;
    return 1;
}

int HidBridge::CH9326InitThreadData(int handle)
{
    auto d = Find(handle);
    if (!d)
        return 0;
    if (d->reader.joinable())
        return 1;
    {
        std::lock_guard lock(d->endMutex);
        if (!d->readerEnded)
            return 0; // a reader left behind still reads this device
        d->readerEnded = false;
    }
    d->stopReader = false;
    d->reader = std::thread([transport = transport_, d] {
        ReaderLoop(*transport, *d);
        bool close = false;
        {
            std::lock_guard lock(d->endMutex);
            d->readerEnded = true;
            close = d->closeOnEnd;
            d->endChanged.notify_all();
        }
        if (close)
            transport->Close(d->transportId);
    });
    return 1;
}

void HidBridge::ReaderLoop(HidTransport& transport, Device& d)
{
    std::uint8_t report[64];
    while (!d.stopReader) {
        const int n = transport.Read(d.transportId, report, sizeof report, kReaderPollMs);
        if (n < 0) {
            d.gone = true;
            return;
        }
        if (n == 0 || d.stopReader)
            continue;
        const int count = hidreport::UnpackInput(report, static_cast<std::size_t>(n));
        if (count <= 0)
            continue; // a malformed report carries nothing we could trust
        std::lock_guard lock(d.bufferMutex);
        if (d.buffer.size() + static_cast<std::size_t>(count) > kThreadBufferLimit)
            continue;
        d.buffer.insert(d.buffer.end(), report + 1, report + 1 + count);
    }
}

bool HidBridge::StopReader(Device& d, bool closeIfStuck)
{
    d.stopReader = true;
    bool ended = false;
    {
        std::unique_lock lock(d.endMutex);
        // Each read waits kReaderPollMs; one that does not return is not waited for.
        ended = d.endChanged.wait_for(lock, std::chrono::milliseconds(kReaderStopMs), [&] { return d.readerEnded; });
        if (!ended && closeIfStuck)
            d.closeOnEnd = true;
    }
    if (ended) {
        if (d.reader.joinable())
            d.reader.join(); // it has ended; only its last steps are left
    } else if (d.reader.joinable()) {
        d.reader.detach();
    }
    return ended;
}

int HidBridge::CH9326WriteData(int handle, const std::uint8_t* data, std::size_t length)
{
    auto d = Find(handle);
    hidreport::OutputReport report;
    if (!d || !hidreport::PackOutput(data, length, report))
        return 0;
    std::lock_guard lock(d->writeMutex);
    return transport_->Write(d->transportId, report.data(), report.size()) == static_cast<int>(report.size()) ? 1 : 0;
}

std::size_t HidBridge::CH9326GetThreadDataLen(int handle)
{
    auto d = Find(handle);
    if (!d)
        return 0;
    std::lock_guard lock(d->bufferMutex);
    return d->buffer.size();
}

int HidBridge::CH9326ReadThreadData(int handle, std::uint8_t* buffer, std::size_t& length)
{
    auto d = Find(handle);
    if (!d || !buffer) {
        length = 0;
        return 0;
    }
    std::lock_guard lock(d->bufferMutex);
    const std::size_t n = std::min(length, d->buffer.size());
    std::copy_n(d->buffer.begin(), n, buffer);
    d->buffer.erase(d->buffer.begin(), d->buffer.begin() + static_cast<std::ptrdiff_t>(n));
    length = n;
    return 1;
}

int HidBridge::CH9326StopThread(int handle)
{
    auto d = Find(handle);
    if (!d)
        return 0;
    StopReader(*d, false);
    return 1;
}

int HidBridge::CH9326CloseDevice(int handle)
{
    std::shared_ptr<Device> d;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(handle);
        if (it == devices_.end())
            return 0;
        d = std::move(it->second);
        devices_.erase(it);
    }
    if (StopReader(*d, true))
        transport_->Close(d->transportId);
    return 1;
}

bool HidBridge::DevicePresent(int handle)
{
    auto d = Find(handle);
    return d && !d->gone;
}

QString HidBridge::OpenErrorText() const
{
    std::lock_guard lock(mutex_);
    return openErrorText_;
}

HidOpenError HidBridge::OpenError() const
{
    std::lock_guard lock(mutex_);
    return openError_;
}

} // namespace kelvo
