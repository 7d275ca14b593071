// The COM-port worker's exchange: open the line, then one frame at a time until stopped.
#include "link/SerialPortCore.h"

#include <QThread>

#include <algorithm>
#include <chrono>

#include "link/NetLine.h"
#include "model/DeviceState.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo {

namespace {

using Clock = std::chrono::steady_clock;

// Empty polls before a reply is given up, and writes of one frame before the link fails.
constexpr std::uint8_t kMaxEmptyPolls = 5;
constexpr std::uint8_t kMaxResends = 2;
// A vanished port is tried once more, then the link fails.
constexpr std::uint8_t kMaxGoneResends = 1;
// How often a wait looks at the events while it waits for the port.
constexpr int kWaitSliceMs = 10;

} // namespace

void CSerialPort::Core::Worker(const Config& cfg, const std::function<void(bool)>& opened)
{
    // Without a line of the caller's, the port name picks one: local port or network.
    std::unique_ptr<SerialLine> line = factory_ ? factory_() : MakeSerialLineFor(cfg.portName);
    QString error;
    bool ok = false;
    {
        std::lock_guard lock(portLock_);
        ok = line->Open(cfg.portName, error);
    }
    if (!ok) {
        {
            std::lock_guard lock(errorMutex_);
            lastError_ = error;
            lastErrorCode_ = line->OpenErrorCode();
            lastOpenOutcome_ = line->OpenOutcome();
        }
        peerFault_ = line->PeerFault();
        Opened(opened, false);
        return;
    }
    std::vector<SerialLine::Failure> failures;
    {
        std::lock_guard lock(portLock_);
        failures = line->Configure(cfg.baud, cfg.line, cfg.bufferSize);
    }
    for (const auto& f : failures)
        ErrorBox(f.operation, f.error);
    open_ = true;
    Opened(opened, true);

    bool go = false;
    {
        std::unique_lock lock(eventMutex_);
        eventChanged_.wait(lock, [this] { return started_ || events_[EvShutdown]; });
        go = !events_[EvShutdown];
    }
    if (go)
        RunExchange(*line);
    running_ = false;
    std::lock_guard lock(portLock_);
    line->Close();
    open_ = false;
}

void CSerialPort::Core::RunExchange(SerialLine& line)
{
    stopRequest_ = false;
    {
        // Nothing of an earlier link's exchange carries over.
        std::lock_guard lock(st_.ImageLock);
        st_.ComRx.fill(0);
        st_.SyncFrame[rec::TxWritten] = 0;
        ForgetReplies(st_, LinkCom);
    }
    {
        std::lock_guard lock(portLock_);
        line.ClearInput();
    }
    for (;;) {
        bool gone = false;
        {
            std::lock_guard lock(portLock_);
            gone = line.Gone();
        }
        if (gone) {
            NoteLineError(line);
            Fail(LinkFault::Closed);
        }
        if (stopRequest_ || Abandoned())
            return;

        int timeout = timing_.idleWait;
        {
            std::lock_guard lock(st_.ImageLock);
            if (st_.SyncFrame[rec::TxWritten])
                timeout = st_.SyncFrame[rec::Wait1000] ? timing_.bulkReplyWait : timing_.replyWait;
        }
        switch (WaitTurn(line, timeout)) {
        case EvShutdown:
            return;
        case EvWrite:
            WriteFrame(line);
            break;
        case EvPrepare:
            PrepareFrame();
            break;
        default: // bytes arrived, or the wait ran out
            if (eventMask_ & EV_RXCHAR)
                ReadReply(line);
            break;
        }
        if (!Pause(timing_.turnPause))
            return;
    }
}

int CSerialPort::Core::WaitTurn(SerialLine& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(eventMutex_);
            for (Event e : {EvShutdown, EvWrite, EvPrepare})
                if (events_[e])
                    return e;
        }
        {
            std::lock_guard lock(portLock_);
            if (line.Gone())
                return EvTimeout;
            if (line.Waiting() > 0)
                return EvComm;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return EvTimeout;
        std::lock_guard lock(portLock_);
        line.WaitReadable(static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
    }
}

void CSerialPort::Core::PrepareFrame()
{
    std::lock_guard lock(st_.ImageLock);
    if (!st_.Queue.PopInto(st_.SyncFrame))
        SyncStep(st_);
    ResetEvent(EvPrepare);
    SetEvent(EvWrite);
}

void CSerialPort::Core::WriteFrame(SerialLine& line)
{
    ResetEvent(EvWrite);
    std::size_t n = 0;
    std::uint8_t progress = 0;
    bool pause1000 = false;
    bool pause3000 = false;
    bool again = false;
    {
        std::lock_guard lock(st_.ImageLock);
        const FrameRecord& tx = st_.SyncFrame;
        again = tx[rec::TxWritten] != 0;
        n = std::min(FrameSize(tx), kFrameArea);
        if (writeBuffer_.size() < n)
            writeBuffer_.resize(n);
        std::copy_n(tx.begin(), n, writeBuffer_.begin());
        progress = tx[rec::ProgressSeq];
        pause1000 = tx[rec::Wait1000] != 0;
        pause3000 = tx[rec::Wait3000] != 0;
    }
    // A late reply that came in just before the frame was to go out again answers it.
    if ((again && AnsweredMeanwhile(line)) || Abandoned())
        return;
    // Whatever came in unasked before this frame is no reply to it.
    DiscardInput(line);
    SerialLine::WriteResult result;
    QString error;
    {
        std::lock_guard lock(portLock_);
        result = line.Write(writeBuffer_.data(), n, timing_.writeTimeout);
        if (result != SerialLine::WriteResult::Ok)
            error = line.ErrorText();
    }
    if (Abandoned())
        return;
    if (result == SerialLine::WriteResult::Failed) {
        NoteLineError(line);
        Fail(LinkFault::Closed);
        return;
    }
    NoteFrameWritten(st_, LinkCom);
    if (result == SerialLine::WriteResult::TimedOut)
        ErrorBox("GetOverlappedResults() in WriteFile()", error);
    Tap(true, writeBuffer_.data(), n);
    if (progress)
        Progress(progress);
    {
        std::lock_guard lock(st_.ImageLock);
        st_.SyncFrame[rec::TxWritten] = 1;
    }
    // The processor stores what it was sent; it answers once it is done.
    if (pause1000 && !Pause(timing_.pause1000))
        return;
    if (pause3000)
        Pause(timing_.pause3000);
}

void CSerialPort::Core::ReadReply(SerialLine& line)
{
    if (Abandoned())
        return;
    bool awaited = false;
    {
        std::lock_guard lock(st_.ImageLock);
        awaited = st_.SyncFrame[rec::TxWritten] != 0;
    }
    if (!awaited) {
        // Bytes nobody asked for: no frame is waiting for a reply.
        DiscardInput(line);
        return;
    }
    while (!IsSet(EvShutdown)) {
        std::size_t waiting = 0;
        bool gone = false;
        {
            std::lock_guard lock(portLock_);
            waiting = line.Waiting();
            gone = line.Gone();
        }
        if (Abandoned())
            return;
        if (waiting == 0 && !gone) {
            bool giveUp = false;
            {
                std::lock_guard lock(st_.ImageLock);
                std::uint8_t& idle = st_.ComRx[rec::EmptyPolls];
                idle = static_cast<std::uint8_t>(idle + 1);
                giveUp = idle > kMaxEmptyPolls;
            }
            if (giveUp) {
                Unanswered();
                return;
            }
            if (!Pause(timing_.idlePoll))
                return;
            continue;
        }
        std::int64_t got = -1;
        {
            std::lock_guard lock(portLock_);
            if (!gone)
                got = line.Read(readBuffer_.data(), std::min(waiting, readBuffer_.size()));
            if (got < 0)
                gone = line.Gone();
        }
        if (Abandoned())
            return;
        if (got < 0) {
            if (!gone) {
                ErrorBox("GetOverlappedResults() in ReadFile()", line.ErrorText());
                return;
            }
            bool fail = false;
            {
                std::lock_guard lock(st_.ImageLock);
                FrameRecord& rx = st_.ComRx;
                const std::uint8_t resends = static_cast<std::uint8_t>(rx[rec::FailCount] + 1);
                fail = resends > kMaxGoneResends;
                rx.fill(0);
                rx[rec::FailCount] = resends;
            }
            if (fail) {
                NoteLineError(line);
                Fail(LinkFault::Closed);
            } else {
                SetEvent(EvWrite);
            }
            return;
        }
        if (got > 0)
            Tap(false, readBuffer_.data(), static_cast<std::size_t>(got));
        std::uint16_t stored = 0;
        {
            std::lock_guard lock(st_.ImageLock);
            stored = GetU16(st_.ComRx, rec::RxCount);
        }
        if (FeedBytes(st_, LinkCom, readBuffer_.data(), static_cast<std::size_t>(got)) == 1) {
            SetEvent(EvPrepare);
            {
                std::lock_guard lock(portLock_);
                line.ClearError();
            }
            // The reply is complete; nothing else was asked for.
            DiscardInput(line);
            return;
        }
        // A reply still coming in is no silence: only empty polls in a row give it up.
        std::lock_guard lock(st_.ImageLock);
        FrameRecord& rx = st_.ComRx;
        if (GetU16(rx, rec::RxCount) > stored && !rx[rec::RxRefused])
            rx[rec::EmptyPolls] = 0;
    }
}

void CSerialPort::Core::DiscardInput(SerialLine& line)
{
    std::vector<std::uint8_t> dropped;
    {
        std::lock_guard lock(portLock_);
        // What is read here is thrown away, but an earlier write's late reply among it
        // must not be waited for in the next exchange.
        std::uint8_t buffer[512];
        for (std::size_t waiting = line.Gone() ? 0 : line.Waiting(); waiting > 0 && dropped.size() < readBuffer_.size();
             waiting = line.Waiting()) {
            const std::int64_t got = line.Read(buffer, std::min(waiting, sizeof buffer));
            if (got <= 0)
                break;
            dropped.insert(dropped.end(), buffer, buffer + got);
        }
        line.ClearInput();
    }
    if (dropped.empty() || Abandoned())
        return;
    Tap(false, dropped.data(), dropped.size());
    DiscardBytes(st_, LinkCom, dropped.data(), dropped.size());
}

bool CSerialPort::Core::AnsweredMeanwhile(SerialLine& line)
{
    std::int64_t got = 0;
    {
        std::lock_guard lock(portLock_);
        const std::size_t waiting = line.Gone() ? 0 : line.Waiting();
        if (waiting > 0)
            got = line.Read(readBuffer_.data(), std::min(waiting, readBuffer_.size()));
    }
    if (got <= 0 || Abandoned())
        return false;
    Tap(false, readBuffer_.data(), static_cast<std::size_t>(got));
    if (FeedBytes(st_, LinkCom, readBuffer_.data(), static_cast<std::size_t>(got)) == 1) {
        SetEvent(EvPrepare);
        DiscardInput(line);
        return true;
    }
    // Only part of it: the frame goes out again and its reply is assembled afresh.
    std::lock_guard lock(st_.ImageLock);
    FrameRecord& rx = st_.ComRx;
    const std::uint8_t resends = rx[rec::FailCount];
    rx.fill(0);
    rx[rec::FailCount] = resends;
    return false;
}

void CSerialPort::Core::Unanswered()
{
    bool fail = false;
    {
        std::lock_guard lock(st_.ImageLock);
        FrameRecord& rx = st_.ComRx;
        const std::uint8_t resends = static_cast<std::uint8_t>(rx[rec::FailCount] + 1);
        fail = resends > kMaxResends;
        if (!fail) {
            rx.fill(0);
            rx[rec::FailCount] = resends;
        }
    }
    if (!fail) {
        SetEvent(EvWrite);
        return;
    }
    bool refused = false;
    {
        std::lock_guard lock(st_.ImageLock);
        refused = st_.ComRx[rec::RxRefused] != 0;
    }
    Fail(refused ? LinkFault::Refused : LinkFault::Silent); // reads the frame's flags before the parser reset clears them
    std::lock_guard lock(st_.ImageLock);
    ResetParser(st_, LinkCom);
}

} // namespace kelvo
