#pragma once
// Link tests: a recorder in place of the main window, and the simulator served on a real
// pseudo-terminal from a thread of the test process.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "model/DeviceState.h"
#include "sim_line_server.h"
#include "sim/SimProcessor.h"

namespace kelvo::test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Ms = std::chrono::milliseconds;

// A link's open and close come back as queued calls: the test thread needs Qt's event
// queue, and a test reaches it through here before it waits.
inline void DeliverQueuedCalls()
{
    static int argc = 1;
    static char name[] = "link_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
    QCoreApplication::sendPostedEvents();
}

// The application object is made before the first test starts a worker: made on the first
// wait instead, it would be built while a worker already posts to the test thread.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { DeliverQueuedCalls(); }
};
inline ::testing::Environment* const kQtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// What a sink was handed, with the message's number to count and wait by.
struct Posted {
    unsigned msg;
    kelvo::Message message;
    // The link failure it is; a default one (kind 0) for any other message.
    msg::WM_LINK_FAILED Failure() const
    {
        const auto* f = std::get_if<msg::WM_LINK_FAILED>(&message);
        return f ? *f : msg::WM_LINK_FAILED{};
    }
};

// Takes what the worker and the parser post, from any thread.
class Recorder : public MessageSink {
public:
    void Deliver(const kelvo::Message& m) override
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({MessageId(m), m});
        changed_.notify_all();
    }
    void ShowBox(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        boxes_.emplace_back(text);
        changed_.notify_all();
    }
    void ReportProgress(int sequence) override
    {
        std::lock_guard lock(mutex_);
        progress_.push_back(sequence);
        changed_.notify_all();
    }

    // Waits until `msg` has been posted `count` times; false on time-out.
    bool WaitFor(unsigned msg, Ms timeout, std::size_t count = 1)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return CountLocked(msg) >= count; });
    }
    std::size_t Count(unsigned msg) const
    {
        std::lock_guard lock(mutex_);
        return CountLocked(msg);
    }
    std::vector<Posted> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<Posted> Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }
    // Waits for the next message of any kind and removes it; false on time-out.
    // Waits on this thread's own events meanwhile: a link's open and close come as those.
    bool Next(Posted& out, Ms timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        while (read_ >= messages_.size()) {
            lock.unlock();
            DeliverQueuedCalls();
            lock.lock();
            if (read_ < messages_.size())
                break;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            changed_.wait_for(lock, 5ms);
        }
        out = messages_[read_++];
        return true;
    }
    std::vector<std::string> Boxes() const
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::vector<int> Progress() const
    {
        std::lock_guard lock(mutex_);
        return progress_;
    }

private:
    std::size_t CountLocked(unsigned msg) const
    {
        std::size_t n = 0;
        for (const auto& m : messages_)
            n += m.msg == msg;
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Posted> messages_;
    std::size_t read_ = 0;
    std::vector<std::string> boxes_;
    std::vector<int> progress_;
};

// The simulator on a pty, served until the object goes. Frames the simulator takes in are
// kept with the moment they arrived.
class PtySim {
public:
    explicit PtySim(sim::SimFaults faults = {}, sim::SimMemory mem = sim::DefaultSimMemory())
        : processor(std::move(mem), std::move(faults)), server_(processor)
    {
        std::string error;
        if (!server_.Open(error))
            ADD_FAILURE() << "pty: " << error;
        processor.SetFrameObserver([this](const std::uint8_t* f, std::size_t n, bool good, sim::Micros) {
            std::lock_guard lock(mutex_);
            frames_.push_back({Bytes(f, f + n), good, std::chrono::steady_clock::now()});
            changed_.notify_all();
        });
        thread_ = std::thread([this] { server_.Run([this] { return stop_.load(); }); });
    }
    ~PtySim()
    {
        stop_ = true;
        thread_.join();
    }
    PtySim(const PtySim&) = delete;
    PtySim& operator=(const PtySim&) = delete;

    QString Path() const { return QString::fromStdString(server_.Path()); }

    struct Frame {
        Bytes bytes;
        bool good;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Frame> Frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // Waits until a frame matching pred has arrived; false on time-out.
    bool WaitFrame(const std::function<bool(const Bytes&)>& pred, Ms timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const auto& f : frames_)
                if (pred(f.bytes))
                    return true;
            return false;
        });
    }

    sim::SimProcessor processor;

private:
    SimLineServer server_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
};

// Polls cond every few milliseconds until it holds; false on time-out.
inline bool Eventually(const std::function<bool()>& cond, Ms timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DeliverQueuedCalls();
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

template <typename T>
Bytes RecordBytes(const T& r)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    return Bytes(p, p + sizeof(T));
}

// A frame with its checksum: body is everything from the index byte on.
inline Bytes MakeFrame(std::uint8_t code, const Bytes& body)
{
    const std::size_t L = body.size() + 2;
    Bytes f{0xFF, 0x55, static_cast<std::uint8_t>(L & 0xFF), static_cast<std::uint8_t>(L >> 8), code};
    f.insert(f.end(), body.begin(), body.end());
    unsigned sum = 0;
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}

} // namespace kelvo::test
