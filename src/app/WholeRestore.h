#pragma once
// Restores that change frames cannot carry (an undone import, recall or A/B switch) go to
// the processor as the whole image, with the transfer window up. The processor changes
// its current mode only on a recall, so a restore that moves the mode recalls it first and
// then writes the image over what the recall brought. Until the processor has taken it
// all the console does not close: a close asked for meanwhile waits for the end.
#include <QObject>
#include <QString>

#include <functional>

#include "model/Records.h"

class QCloseEvent;
class QTimer;

namespace kelvo {

struct DeviceState;
class LinkController;

class WholeRestore : public QObject {
    Q_OBJECT
public:
    // notice: a short text for the user; close: closes the window for real.
    WholeRestore(DeviceState& st, LinkController& link, std::function<bool()> chinese,
                 std::function<void(const QString&)> notice, std::function<void()> close, QObject* parent = nullptr);

    // Sends the whole image now (on line; off line there is nobody to send it to).
    // recallFirst: 1..21 when the processor must be in that mode first, else 0.
    void Send(int recallFirst = 0);
    // Called for every image read back. True when it was the reply to the recall of a
    // restore: the restored image is put back over it and goes to the processor, and the
    // read-back is no read-back for anybody else.
    bool TakeRecallReply();
    // A whole image is on its way and the processor has not taken it yet.
    bool Busy() const;
    // Holds a close back while Busy (true: the event was refused); the window then
    // closes by itself when the transfer ends.
    bool HoldClose(QCloseEvent* event);

private:
    void WriteImage();
    void Poll();

    DeviceState& st_;
    LinkController& link_;
    std::function<bool()> chinese_;
    std::function<void(const QString&)> notice_;
    std::function<void()> close_;
    QTimer* poll_;
    bool sending_ = false;
    bool closeWanted_ = false;
    // Between the recall and its reply: the image to write once the mode is in.
    bool awaitingRecall_ = false;
    ParamImage restored_{};
};

} // namespace kelvo
