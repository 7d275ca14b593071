// Coming back by itself: after a link that was open fails, the console looks for the same
// device about once a second and, once it is there again, reopens it and reads back as
// after a search. Nothing is opened just to look; a device that is back but whose
// processor does not answer yet is closed again quietly and watched for further.
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include "link/HidBridge.h"
#include "link/LinkController.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo {

void LinkController::StartWatching(const LinkId& lost)
{
    watched_ = lost;
    watching_ = true;
    attempts_ = 0;
    if (!watchTimer_) {
        watchTimer_ = std::make_unique<QTimer>();
        QObject::connect(watchTimer_.get(), &QTimer::timeout, [this] { TryReconnect(); });
    }
    watchTimer_->start(options_.reconnectIntervalMs);
}

void LinkController::StopWatching()
{
    watching_ = false;
    if (watchTimer_)
        watchTimer_->stop();
}

bool LinkController::WatchedDevicePresent()
{
    if (watched_.kind == LinkCom) {
        // A path (a symlink followed to its end) exists or not; a bare name ("COM3",
        // "ttyUSB0") must be listed.
        if (QFileInfo(watched_.name).isAbsolute())
            return QFileInfo::exists(watched_.name);
        const std::vector<QString> names = options_.comPorts ? options_.comPorts() : ListComPortNames();
        return std::find(names.begin(), names.end(), watched_.name) != names.end();
    }
    if (watched_.kind == LinkUsb) {
        // The same path, or the same serial number under a new path after a replug.
        if (options_.bridges) {
            for (const QString& path : options_.bridges())
                if (path.compare(watched_.name, Qt::CaseInsensitive) == 0) {
                    usbDevicePath_ = path;
                    return true;
                }
            return false;
        }
        for (const HidDeviceInfo& d : HidLayer()->Enumerate(kBridgeVendorId)) {
            if (d.productId != kBridgeProductId)
                continue;
            const QString path = QString::fromLocal8Bit(d.path.c_str());
            if (path.compare(watched_.name, Qt::CaseInsensitive) == 0 ||
                (!watched_.serial.isEmpty() && d.serial == watched_.serial)) {
                usbDevicePath_ = path;
                return true;
            }
        }
    }
    return false;
}

bool LinkController::TryReconnect()
{
    // One reconnection at a time: nothing while a link (a returning one included) is open,
    // opening or still closing.
    if (!watching_ || linkOpen_ || active_)
        return false;
    ++attempts_;
    ui_.ReconnectAttempt(watched_, attempts_);
    if (watched_.kind == LinkCom)
        comPortName_ = watched_.name;
    if (!WatchedDevicePresent())
        return false;
    reconnecting_ = true;
    BeginOpen(watched_.kind);
    return true;
}

} // namespace kelvo
