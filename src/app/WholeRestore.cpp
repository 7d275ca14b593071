#include "app/WholeRestore.h"

#include <QCloseEvent>
#include <QTimer>

#include <mutex>

#include "link/LinkController.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo {

WholeRestore::WholeRestore(DeviceState& st, LinkController& link, std::function<bool()> chinese,
                           std::function<void(const QString&)> notice, std::function<void()> close, QObject* parent)
    : QObject(parent), st_(st), link_(link), chinese_(std::move(chinese)), notice_(std::move(notice)),
      close_(std::move(close)), poll_(new QTimer(this))
{
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, &WholeRestore::Poll);
}

void WholeRestore::Send()
{
    if (!link_.LinkOpen())
        return;
    {
        // The image goes as one transfer; the engine must not send it again frame by frame.
        std::lock_guard lock(st_.ImageLock);
        SyncShadowsFromEdit(st_, 0);
    }
    sending_ = true;
    link_.RequestBulk(code::WriteImage, 0);
    poll_->start();
}

bool WholeRestore::Busy() const
{
    std::lock_guard lock(st_.ImageLock);
    return sending_ && link_.LinkOpen() && st_.TransferBusy != 0;
}

bool WholeRestore::HoldClose(QCloseEvent* event)
{
    if (!Busy())
        return false;
    event->ignore();
    closeWanted_ = true;
    notice_(chinese_() ? QStringLiteral("处理器仍在接收恢复的设置，接收完毕后关闭。现在断开会使处理器同时保留新旧设置。")
                       : QStringLiteral("The processor is still taking the restored settings; the console closes once "
                                        "it has them. Cut off now, it would hold a mix of old and restored settings."));
    return true;
}

void WholeRestore::Poll()
{
    if (Busy())
        return;
    poll_->stop();
    sending_ = false;
    if (closeWanted_) {
        closeWanted_ = false;
        close_();
    }
}

} // namespace kelvo
