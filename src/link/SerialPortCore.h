#pragma once
// Inside the COM-port link: the port's state and its worker. The worker holds a share of it
// while it runs, so that a port destroyed while its worker is stuck in a line call leaves
// the worker something valid to end on. Only SerialPort.cpp and SerialExchange.cpp use it.
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "link/SerialPort.h"

class QThread;

namespace kelvo {

class CSerialPort::Core : public std::enable_shared_from_this<CSerialPort::Core> {
public:
    Core(DeviceState& st, SerialTiming timing, SerialLineFactory factory);
    ~Core();

    bool OpenAsync(MessageSink* owner, const QString& portPath, int baud, char parity, int dataBits, int stopBits,
                   unsigned eventMask, int bufferSize, std::function<void(bool)> done);
    // Waits for the worker of a failed open.
    void JoinFailedOpen();
    int Start();
    bool Stop();
    void RequestStop() { SetEvent(EvShutdown); }
    bool Close();
    // The worker did not end in time: it is let go of, reaches nobody any more (not even
    // the open's callback) and ends by itself; this object goes once it has.
    void LeaveBehind();

    bool IsOpen() const { return open_; }
    bool IsRunning() const { return running_; }
    QString LastError() const;
    LinkOutcome LastOpenOutcome() const;
    LinkFault LastFault() const { return fault_; }
    QString LineError() const;
    void SetFrameTap(FrameTap tap) { tap_ = std::move(tap); }

private:
    enum Event { EvShutdown = 0, EvWrite = 1, EvPrepare = 2, EvComm = 3, EvTimeout = -1 };

    struct Config {
        QString portName;
        int baud;
        LineSettings line;
        int bufferSize;
    };

    void Worker(const Config& cfg, const std::function<void(bool)>& opened);
    void RunExchange(SerialLine& line);
    int WaitTurn(SerialLine& line, int timeoutMs);
    void WriteFrame(SerialLine& line);
    void ReadReply(SerialLine& line);
    // Gives up on the reply: write the frame again, or fail after the third write.
    void Unanswered();
    // Reads and drops what the port holds. Takes the port lock; hold no other lock.
    void DiscardInput(SerialLine& line);
    // Before a frame is written again: true when what came in meanwhile is its reply.
    bool AnsweredMeanwhile(SerialLine& line);
    void PrepareFrame();
    void Fail(LinkFault why);
    void NoteLineError(SerialLine& line);
    void ErrorBox(const char* operation, const QString& error);
    // What leaves the worker for the owner: nothing once the worker is left behind.
    void Tap(bool out, const std::uint8_t* bytes, std::size_t n);
    void Progress(int sequence);
    void Opened(const std::function<void(bool)>& opened, bool ok);
    // Left behind: a line call that returns late touches none of the owner's state.
    bool Abandoned() const { return abandoned_; }

    void SetEvent(Event e);
    void ResetEvent(Event e);
    bool IsSet(Event e);
    // Sleeps ms unless shutdown is set first; false when it was.
    bool Pause(int ms);

    DeviceState& st_;
    const SerialTiming timing_;
    SerialLineFactory factory_;
    FrameTap tap_;

    MessageSink* owner_ = nullptr;
    // Held while something goes to the owner; cleared under it when the worker is left behind.
    std::mutex ownerMutex_;
    std::atomic<bool> abandoned_{false};
    unsigned eventMask_ = 0;
    QString portName_;
    std::vector<std::uint8_t> writeBuffer_;
    std::vector<std::uint8_t> readBuffer_;

    std::unique_ptr<QThread> thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> failPosted_{false};
    std::atomic<LinkFault> fault_{LinkFault::None};
    std::atomic<LinkFault> peerFault_{LinkFault::None};

    // The four events, manual reset, and the start signal.
    std::mutex eventMutex_;
    std::condition_variable eventChanged_;
    bool events_[4] = {};
    bool started_ = false;

    // Port operations; the line is the worker's, the lock keeps its use in one place.
    std::mutex portLock_;
    std::atomic<bool> open_{false};
    mutable std::mutex errorMutex_;
    QString lastError_;
    QSerialPort::SerialPortError lastErrorCode_ = QSerialPort::NoError;
    LinkOutcome lastOpenOutcome_ = LinkOutcome::Untried;
    QString lineError_;
};

} // namespace kelvo
