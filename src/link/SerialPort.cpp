/*
 * Runs the owner's half of the link and the helpers through which the worker reports back. The
 * public class forwards to a shared Core. An open ends any earlier worker, resets the state and
 * starts a new thread, which opens the port and then waits for Start. Shutdown is an event the
 * worker polls or sleeps on, and Stop sets it before joining. Events, the way to the owner and the
 * error texts each have their own mutex, while the device image is read under the lock it brings
 * along.
 */
#include "link/SerialPort.h"
#include "link/SerialPortCore.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "link/PortList.h"
#include "link/NetLine.h"
#include "model/DeviceState.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo {

CSerialPort::CSerialPort(DeviceState& st, SerialTiming timing, SerialLineFactory factory)
    : core_(std::make_shared<Core>(st, timing, std::move(factory)))
{
}

CSerialPort::~CSerialPort()
{
    // Close fails only when the join timed out. The worker still holds its own share of the Core
    // then, so letting go of it here leaves its memory valid.
    if (!core_->Close())
        core_->LeaveBehind();
}

int CSerialPort::Open(MessageSink* owner, const QString& portPath, int baud, char parity, int dataBits,
                      int stopBits, unsigned eventMask, int bufferSize)
{
    // Shared because std::function must be copyable and a promise is not.
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> result = opened->get_future();
    // When no worker was started nobody will set the promise, so this returns before the get below
    // could block for good.
    if (!core_->OpenAsync(owner, portPath, baud, parity, dataBits, stopBits, eventMask, bufferSize,
                   [opened](bool ok) { opened->set_value(ok); }))
        return 0;
    if (!result.get()) {
        core_->JoinFailedOpen();
        return 0;
    }
    return 1;
}

bool CSerialPort::OpenAsync(MessageSink* owner, const QString& portPath, int baud, char parity, int dataBits,
                            int stopBits, unsigned eventMask, int bufferSize, std::function<void(bool)> done)
{
    return core_->OpenAsync(owner, portPath, baud, parity, dataBits, stopBits, eventMask, bufferSize, std::move(done));
}

int CSerialPort::Start() { return core_->Start(); }
bool CSerialPort::Stop() { return core_->Stop(); }
void CSerialPort::RequestStop() { core_->RequestStop(); }
bool CSerialPort::Close() { return core_->Close(); }
bool CSerialPort::IsOpen() const { return core_->IsOpen(); }
bool CSerialPort::IsRunning() const { return core_->IsRunning(); }
QString CSerialPort::LastError() const { return core_->LastError(); }
LinkOutcome CSerialPort::LastOpenOutcome() const { return core_->LastOpenOutcome(); }
LinkFault CSerialPort::LastFault() const { return core_->LastFault(); }
bool CSerialPort::Vanished() const { return core_->LastFault() == LinkFault::Closed; }
QString CSerialPort::LineError() const { return core_->LineError(); }
void CSerialPort::SetFrameTap(FrameTap tap) { core_->SetFrameTap(std::move(tap)); }

CSerialPort::Core::Core(DeviceState& st, SerialTiming timing, SerialLineFactory factory)
    : st_(st), timing_(timing), factory_(std::move(factory))
{
}

// Call only after the callback has reported false. A worker whose port did open waits for Start or
// shutdown, and this join has no time limit.
void CSerialPort::Core::JoinFailedOpen()
{
    if (!thread_)
        return;
    thread_->wait(); // the worker's last step is the callback that said it failed
    thread_.reset();
}

bool CSerialPort::Core::OpenAsync(MessageSink* owner, const QString& portPath, int baud, char parity, int dataBits,
                            int stopBits, unsigned eventMask, int bufferSize, std::function<void(bool)> done)
{
    // Once this succeeds no worker runs, so the plain fields below can be written without a lock.
    if (!Close())
        return false;
    {
        std::lock_guard lock(ownerMutex_);
        owner_ = owner;
    }
    eventMask_ = eventMask;
    portName_ = portPath;
    // A bufferSize of 0 or less still gives one byte. The read buffer keeps this size and caps
    // each read, while WriteFrame enlarges the write buffer when a frame needs more.
    const std::size_t size = static_cast<std::size_t>(std::max(bufferSize, 1));
    writeBuffer_.assign(size, 0);
    readBuffer_.assign(size, 0);
    {
        std::lock_guard lock(eventMutex_);
        // The last Stop left EvShutdown set, which would end the new worker at its first wait.
        std::fill(std::begin(events_), std::end(events_), false);
        started_ = false;
    }
    stopRequest_ = false;
    failPosted_ = false;
    fault_ = LinkFault::None;
    {
        std::lock_guard lock(errorMutex_);
        // Only the running link's errors are cleared; the text and code of the last failed open
        // stay until another open fails.
        lineError_.clear();
        peerFault_ = LinkFault::None;
    }

    const Config cfg{portPath, baud, MapLineSettings(parity, dataBits, stopBits), bufferSize};
    // A QThread, so the port's notifiers have a thread Qt knows.
    thread_.reset(QThread::create([self = shared_from_this(), cfg, done = std::move(done)] { self->Worker(cfg, done); }));
    thread_->start();
    return true;
}

int CSerialPort::Core::Start()
{
    std::lock_guard lock(eventMutex_);
    if (!open_ || started_ || !thread_)
        return 0;
    // WaitTurn looks at EvWrite before EvPrepare, so a set EvWrite would send the frame record
    // before PrepareFrame had filled it.
    events_[EvWrite] = false;
    events_[EvPrepare] = true;
    started_ = true;
    running_ = true;
    eventChanged_.notify_all();
    return 1;
}

bool CSerialPort::Core::Stop()
{
    if (!thread_)
        return true;
    SetEvent(EvShutdown);
    // On a timeout thread_ is kept and EvShutdown stays set, so a later Stop can try the join
    // again.
    if (!thread_->wait(QDeadlineTimer(timing_.joinTimeout)))
        return false;
    thread_.reset();
    return true;
}

bool CSerialPort::Core::Close()
{
    // Every wait of the worker is bounded and looks at the shutdown event; the longest
    // (a network connect) ends well inside the join's limit.
    if (!Stop())
        return false;
    open_ = false;
    running_ = false;
    return true;
}

// Defined where QThread is a complete type, which the unique_ptr needs to delete it.
CSerialPort::Core::~Core() = default;

void CSerialPort::Core::LeaveBehind()
{
    {
        // Taking this lock waits out a call to the owner already in progress; after it, none can
        // begin.
        std::lock_guard lock(ownerMutex_);
        abandoned_ = true;
        owner_ = nullptr;
        tap_ = {};
    }
    SetEvent(EvShutdown);
    // The thread object goes once the thread has ended, on the thread it belongs to.
    QThread* thread = thread_.release();
    if (!thread)
        return;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A thread that ended before the connect has already sent its signal. Should both paths ask
    // for deletion, Qt still deletes the object once.
    if (thread->isFinished())
        thread->deleteLater();
}

void CSerialPort::Core::Tap(bool out, const std::uint8_t* bytes, std::size_t n)
{
    // The tap is called with the lock held, so it must not lead back into anything that takes
    // ownerMutex_.
    std::lock_guard lock(ownerMutex_);
    if (tap_)
        tap_(out, bytes, n);
}

void CSerialPort::Core::Progress(int sequence)
{
    std::lock_guard lock(ownerMutex_);
    if (owner_)
        owner_->ReportProgress(sequence);
}

void CSerialPort::Core::Opened(const std::function<void(bool)>& opened, bool ok)
{
    std::lock_guard lock(ownerMutex_);
    // The callback runs on the worker, so a Close or OpenAsync made from inside it could not join
    // that thread.
    if (!abandoned_)
        opened(ok);
}

QString CSerialPort::Core::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

LinkOutcome CSerialPort::Core::LastOpenOutcome() const
{
    // A peer that is no processor answering (a network line gave up on it) says so.
    if (const LinkFault peer = peerFault_; peer != LinkFault::None)
        return OutcomeOfFault(peer);
    std::lock_guard lock(errorMutex_);
    // Untried means the line has no verdict of its own, and the error code and text decide
    // instead.
    if (lastOpenOutcome_ != LinkOutcome::Untried)
        return lastOpenOutcome_;
    return ClassifySerialOpen(lastErrorCode_, lastError_);
}

QString CSerialPort::Core::LineError() const
{
    std::lock_guard lock(errorMutex_);
    return lineError_;
}

// Callers run this before Fail, which reads the peerFault_ stored here.
void CSerialPort::Core::NoteLineError(SerialLine& line)
{
    QString text;
    {
        std::lock_guard lock(portLock_);
        text = line.ErrorText();
        if (line.PeerFault() != LinkFault::None)
            peerFault_ = line.PeerFault();
    }
    std::lock_guard lock(errorMutex_);
    // The first text since the open is kept, as later errors tend to follow from it.
    if (lineError_.isEmpty())
        lineError_ = text;
}

void CSerialPort::Core::SetEvent(Event e)
{
    std::lock_guard lock(eventMutex_);
    events_[e] = true;
    // Wakes the wait for Start and any Pause; WaitTurn does not sleep on this condition and sees
    // the event at its next poll.
    eventChanged_.notify_all();
}

void CSerialPort::Core::ResetEvent(Event e)
{
    std::lock_guard lock(eventMutex_);
    events_[e] = false;
}

bool CSerialPort::Core::IsSet(Event e)
{
    std::lock_guard lock(eventMutex_);
    return events_[e];
}

bool CSerialPort::Core::Pause(int ms)
{
    std::unique_lock lock(eventMutex_);
    // wait_for returns the predicate, hence the negation: Pause(20) with shutdown set after 5 ms
    // returns false at that point, otherwise true after 20 ms. Zero or less only checks for
    // shutdown.
    return !eventChanged_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                   [this] { return events_[EvShutdown]; });
}

void CSerialPort::Core::ErrorBox(const char* operation, const QString& error)
{
    std::lock_guard lock(ownerMutex_);
    if (!owner_)
        return;
    char text[1024];
    // A longer text is cut to fit the buffer, terminator included.
    std::snprintf(text, sizeof text, "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n", operation,
                  error.toLocal8Bit().constData(), PortNumber(portName_));
    owner_->ShowBox(text);
}

void CSerialPort::Core::Fail(LinkFault why)
{
    stopRequest_ = true;
    // Only the first failure after an open sets the fault and reaches the owner; RunExchange may
    // come here again for the same lost port.
    if (failPosted_.exchange(true))
        return;
    // A line that gave up on its peer closed itself: the peer's fault, not a lost port.
    fault_ = why == LinkFault::Closed && peerFault_ != LinkFault::None ? peerFault_.load() : why;
    if (Abandoned())
        return;
    std::uint8_t permission = 0;
    {
        // Released before ownerMutex_ is taken, so the two locks are never held together here.
        std::lock_guard lock(st_.ImageLock);
        permission = st_.SyncFrame[rec::PermissionQuery];
    }
    std::lock_guard lock(ownerMutex_);
    if (owner_)
        owner_->Deliver(msg::WM_LINK_FAILED{LinkCom, permission});
}

} // namespace kelvo
