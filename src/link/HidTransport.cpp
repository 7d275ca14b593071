#include "link/HidTransport.h"
#include "link/WindowsErrors.h"

#include <hidapi/hidapi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace kelvo {

QString HidPermissionText(const QString& path)
{
    if (UdevRuleActive())
        return QStringLiteral("The USB bridge %1 could not be opened: permission denied. The udev rule is installed: "
                              "plug the bridge in again; over SSH or as a service use the rule's group variant.")
            .arg(path);
    return QStringLiteral("The USB bridge %1 could not be opened: permission denied. Install the udev rule: "
                          "sudo cp %2 /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger, "
                          "then plug the bridge in again.")
        .arg(path, InstalledUdevRulePath());
}

QString UdevRulePathUnder(const QString& programDir)
{
    // <prefix>/bin/kelvo: the prefix is the program's folder without the bin folder.
    const QString bin = QStringLiteral(KELVO_INSTALL_BINDIR);
    QString prefix = QStringLiteral(KELVO_INSTALL_PREFIX);
    if (!programDir.isEmpty() && QDir::cleanPath(programDir).endsWith(QLatin1Char('/') + bin))
        prefix = QDir::cleanPath(programDir).chopped(bin.size() + 1);
    return QDir::cleanPath(prefix + QLatin1Char('/') + QStringLiteral(KELVO_UDEV_RULE_RELPATH));
}

QString InstalledUdevRulePath()
{
    return UdevRulePathUnder(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

bool UdevRuleActive()
{
#if defined(__linux__)
    const QString name = QFileInfo(InstalledUdevRulePath()).fileName();
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"})
        if (QFileInfo::exists(QString::fromLatin1(dir) + QLatin1Char('/') + name))
            return true;
#endif
    return false;
}

HidOpenError ClassifyHidErrorText(const QString& text)
{
    // hidapi on Windows puts the Win32 code in its text; the words are the user's language.
    std::uint32_t code = 0;
    if (Win32CodeInText(text.toStdString(), code)) {
        switch (CauseOfWin32Error(code)) {
        case WinCause::InUse: return HidOpenError::Busy;
        case WinCause::NotPresent: return HidOpenError::NotFound;
        default: return HidOpenError::Other;
        }
    }
    const auto endsWith = [&](int err) { return text.endsWith(QString::fromLocal8Bit(std::strerror(err))); };
    if (endsWith(EACCES) || endsWith(EPERM))
        return HidOpenError::Permission;
    if (endsWith(ENOENT) || endsWith(ENODEV) || endsWith(ENXIO))
        return HidOpenError::NotFound;
    if (endsWith(EBUSY))
        return HidOpenError::Busy;
    return HidOpenError::Other;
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

    // The device lists, searches and opens run on threads of their own.
    static std::mutex& GlobalCalls()
    {
        static std::mutex m;
        return m;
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
        // hidapi keeps the last enumeration's or open's error in one global: one such call at a time.
        std::lock_guard global(GlobalCalls());
        hid_device_info* all = hid_enumerate(vendorId, 0);
        for (hid_device_info* d = all; d; d = d->next)
            list.push_back({d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number,
                            d->serial_number ? QString::fromWCharArray(d->serial_number) : QString()});
        hid_free_enumeration(all);
        return list;
    }

    int Open(const std::string& path, HidOpenError& error, QString& text) override
    {
        Init();
        std::unique_lock global(GlobalCalls());
        hid_device* dev = hid_open_path(path.c_str());
        if (!dev) {
            const QString qpath = QString::fromStdString(path);
            const QString why = HidErrorText(nullptr);
            global.unlock();
            error = ClassifyHidErrorText(why);
            if (error == HidOpenError::Permission)
                text = HidPermissionText(qpath);
            else if (error == HidOpenError::NotFound)
                text = QStringLiteral("The USB bridge %1 is not present.").arg(qpath);
            else if (error == HidOpenError::Busy)
                text = QStringLiteral("The USB bridge %1 is in use by another program.").arg(qpath);
            else
                text = QStringLiteral("The USB bridge %1 could not be opened: %2").arg(qpath, why);
            return -1;
        }
        global.unlock();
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
        info = {d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number,
                d->serial_number ? QString::fromWCharArray(d->serial_number) : QString()};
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

    std::mutex mutex_;
    std::map<int, hid_device*> devices_;
    int next_ = 0;
};

} // namespace

std::shared_ptr<HidTransport> MakeHidapiTransport() { return std::make_shared<HidapiTransport>(); }

} // namespace kelvo
