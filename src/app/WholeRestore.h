#pragma once
// Restores that change frames cannot carry (an undone import, recall or A/B switch) go to
// the processor as the whole image, with the transfer window up. Until the processor has
// taken it the console does not close: a close asked for meanwhile waits for the end.
#include <QObject>
#include <QString>

#include <functional>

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
    void Send();
    // A whole image is on its way and the processor has not taken it yet.
    bool Busy() const;
    // Holds a close back while Busy (true: the event was refused); the window then
    // closes by itself when the transfer ends.
    bool HoldClose(QCloseEvent* event);

private:
    void Poll();

    DeviceState& st_;
    LinkController& link_;
    std::function<bool()> chinese_;
    std::function<void(const QString&)> notice_;
    std::function<void()> close_;
    QTimer* poll_;
    bool sending_ = false;
    bool closeWanted_ = false;
};

} // namespace kelvo
