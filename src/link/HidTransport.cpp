#include "link/HidTransport.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <map>
#include <mutex>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvo {

QString HidPermissionText(const QString& path)
{
    return QStringLiteral(
               "The USB bridge %1 could not be opened: permission denied. Install the udev rule "
               "res/udev/70-kelvo-bridge.rules (sudo cp res/udev/70-kelvo-bridge.rules /etc/udev/rules.d/ && "
               "sudo udevadm control --reload && sudo udevadm trigger), then plug the bridge in again.")
        .arg(path);
}

namespace {

QString HidErrorText(hid_device* dev)
{
    const wchar_t* text = hid_error(dev);
    return text ? QString::fromWCharArray(text) : QString();
}

class HidapiTransport : public HidTransport {
public:
    ~HidapiTransport() override
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, dev] : devices_)
            hid_close(dev);
        devices_.clear();
    }

    void Init() override
    {
        static std::once_flag once;
        std::call_once(once, [] { hid_init(); });
    }

    std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorId) override
    {
        Init();
        std::vector<HidDeviceInfo> list;
        hid_device_info* all = hid_enumerate(vendorId, 0);
        for (hid_device_info* d = all; d; d = d->next)
            list.push_back({d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number});
        hid_free_enumeration(all);
        return list;
    }

    int Open(const std::string& path, HidOpenError& error, QString& text) override
    {
        Init();
        hid_device* dev = hid_open_path(path.c_str());
        if (!dev) {
            const QString qpath = QString::fromStdString(path);
            error = Classify(path);
            if (error == HidOpenError::Permission)
                text = HidPermissionText(qpath);
            else if (error == HidOpenError::NotFound)
                text = QStringLiteral("The USB bridge %1 is not present.").arg(qpath);
            else
                text = QStringLiteral("The USB bridge %1 could not be opened: %2").arg(qpath, HidErrorText(nullptr));
            return -1;
        }
        error = HidOpenError::None;
        std::lock_guard lock(mutex_);
        const int id = next_++;
        devices_[id] = dev;
        return id;
    }

    bool Info(int device, HidDeviceInfo& info) override
    {
        hid_device* dev = Find(device);
        if (!dev)
            return false;
        hid_device_info* d = hid_get_device_info(dev);
        if (!d)
            return false;
        info = {d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number};
        return true;
    }

    int Write(int device, const std::uint8_t* report, std::size_t n) override
    {
        hid_device* dev = Find(device);
        return dev ? hid_write(dev, report, n) : -1;
    }

    int SendFeature(int device, const std::uint8_t* report, std::size_t n) override
    {
        hid_device* dev = Find(device);
        return dev ? hid_send_feature_report(dev, report, n) : -1;
    }

    int Read(int device, std::uint8_t* out, std::size_t max, int timeoutMs) override
    {
        hid_device* dev = Find(device);
        return dev ? hid_read_timeout(dev, out, max, timeoutMs) : -1;
    }

    void Close(int device) override
    {
        hid_device* dev = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = devices_.find(device);
            if (it == devices_.end())
                return;
            dev = it->second;
            devices_.erase(it);
        }
        hid_close(dev);
    }

private:
    hid_device* Find(int device)
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(device);
        return it == devices_.end() ? nullptr : it->second;
    }

    // hidapi does not say why an open failed; the system does, when asked the same way.
    static HidOpenError Classify(const std::string& path)
    {
#if defined(__unix__) || defined(__APPLE__)
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return HidOpenError::Other;
        }
        if (errno == EACCES || errno == EPERM)
            return HidOpenError::Permission;
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO)
            return HidOpenError::NotFound;
        return HidOpenError::Other;
#else
        const QString text = HidErrorText(nullptr);
        if (text.contains(QLatin1String("denied"), Qt::CaseInsensitive))
            return HidOpenError::Permission;
        (void)path;
        return HidOpenError::Other;
#endif
    }

    std::mutex mutex_;
    std::map<int, hid_device*> devices_;
    int next_ = 0;
};

} // namespace

std::shared_ptr<HidTransport> MakeHidapiTransport() { return std::make_shared<HidapiTransport>(); }

} // namespace kelvo
