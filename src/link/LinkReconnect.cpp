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
    watchListing_->Cancel();
    if (watchTimer_)
        watchTimer_->stop();
}

bool LinkController::Looking() const { return watchListing_->Running(); }

DeviceListing::Job LinkController::WatchJob()
{
    const int kind = watched_.kind;
    return [kind, com = options_.comPorts, bridges = options_.bridges, hid = options_.bridges ? nullptr : HidLayer()] {
        DeviceLists lists;
        if (kind == LinkCom)
            lists.comPorts = com ? com() : ListComPortNames();
        else if (bridges)
            lists.bridges = bridges();
        else
            lists.hid = hid->Enumerate(kBridgeVendorId);
        return lists;
    };
}

bool LinkController::WatchedDeviceListed(const DeviceLists& lists)
{
    if (watched_.kind == LinkCom)
        return std::find(lists.comPorts.begin(), lists.comPorts.end(), watched_.name) != lists.comPorts.end();
    if (watched_.kind != LinkUsb)
        return false;
    // The same path, or the same serial number under a new path after a replug.
    for (const QString& path : lists.bridges)
        if (path.compare(watched_.name, Qt::CaseInsensitive) == 0) {
            usbDevicePath_ = path;
            return true;
        }
    for (const HidDeviceInfo& d : lists.hid) {
        if (d.productId != kBridgeProductId)
            continue;
        const QString path = QString::fromLocal8Bit(d.path.c_str());
        if (path.compare(watched_.name, Qt::CaseInsensitive) == 0 ||
            (!watched_.serial.isEmpty() && d.serial == watched_.serial)) {
            usbDevicePath_ = path;
            return true;
        }
    }
    return false;
}

void LinkController::Reopen()
{
    reconnecting_ = true;
    BeginOpen(watched_.kind);
}

bool LinkController::TryReconnect()
{
    // One reconnection at a time: nothing while a link (a returning one included) is open,
    // opening or still closing, or while the last look is under way.
    if (!watching_ || linkOpen_ || active_ || Looking())
        return false;
    ++attempts_;
    ui_.ReconnectAttempt(watched_, attempts_);
    if (watched_.kind == LinkCom) {
        comPortName_ = watched_.name;
        // A path (a symlink followed to its end) exists or not; a bare name ("COM3",
        // "ttyUSB0") must be listed.
        if (QFileInfo(watched_.name).isAbsolute()) {
            if (!QFileInfo::exists(watched_.name))
                return false;
            Reopen();
            return true;
        }
    }
    watchListing_->Start(WatchJob(), [this](DeviceLists lists) {
        if (watching_ && !linkOpen_ && !active_ && WatchedDeviceListed(lists))
            Reopen();
    });
    return true;
}

} // namespace kelvo
