#include "app/WholeRestore.h"

#include <QCloseEvent>
#include <QTimer>

#include <cstring>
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

void WholeRestore::Send(int recallFirst)
{
    if (!link_.LinkOpen())
        return;
    sending_ = true;
    poll_->start();
    if (recallFirst < 1 || recallFirst > kStoredModeCount) {
        WriteImage();
        return;
    }
    {
        std::lock_guard lock(st_.ImageLock);
        restored_ = st_.Image;
        // Nothing of it goes frame by frame: it goes whole once the recall is answered.
        SyncShadowsFromEdit(st_, 0);
        awaitingRecall_ = true;
    }
    link_.RequestBulk(code::Recall, static_cast<std::uint8_t>(recallFirst));
}

void WholeRestore::WriteImage()
{
    {
        // The image goes as one transfer; the engine must not send it again frame by frame.
        std::lock_guard lock(st_.ImageLock);
        SyncShadowsFromEdit(st_, 0);
    }
    link_.RequestBulk(code::WriteImage, 0);
}

bool WholeRestore::TakeRecallReply()
{
    if (!awaitingRecall_)
        return false;
    awaitingRecall_ = false;
    bool same = false;
    {
        std::lock_guard lock(st_.ImageLock);
        same = std::memcmp(&st_.Image, &restored_, sizeof(ParamImage)) == 0;
        st_.Image = restored_;
        SyncShadowsFromEdit(st_, 0);
    }
    // The stored mode may already be what is restored (a redone recall, an undone one
    // with no edits since): then the recall alone did it.
    if (!same && link_.LinkOpen())
        WriteImage();
    return true;
}

bool WholeRestore::Busy() const
{
    std::lock_guard lock(st_.ImageLock);
    return sending_ && link_.LinkOpen() && (awaitingRecall_ || st_.TransferBusy != 0);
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
    // A link lost before the recall was answered: a later read-back is the processor's own.
    awaitingRecall_ = false;
    if (closeWanted_) {
        closeWanted_ = false;
        close_();
    }
}

} // namespace kelvo
