#pragma once
// The look at the computer's ports and bridges that starts a search, run on a short-lived
// thread: hidapi's enumeration opens every bridge once and can take its time, and the
// window must not wait for it. The lists come back to the owner's thread as a queued call.
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/HidTransport.h"

class QObject;

namespace kelvo {

struct DeviceLists {
    std::vector<QString> comPorts;
    std::vector<QString> bridges;
    // The HID devices of the bridge's vendor, for a look for one bridge by serial number.
    std::vector<HidDeviceInfo> hid;
};

class DeviceListing {
public:
    // Runs on the listing thread. It must own what it uses (copies, shared pointers): a
    // listing that outlives the destructor's wait is left to end by itself.
    using Job = std::function<DeviceLists()>;
    using Done = std::function<void(DeviceLists)>;

    DeviceListing();
    // Waits for listings still running, kEndWaitMs at most in all; a listing stuck past
    // that is left behind, and its result goes nowhere.
    ~DeviceListing();
    DeviceListing(const DeviceListing&) = delete;
    DeviceListing& operator=(const DeviceListing&) = delete;

    // Starts a listing; done follows on this object's thread. A listing under way is let
    // go of first: its result is dropped.
    void Start(Job job, Done done);
    // Lets go of the listing under way; done is not called.
    void Cancel();
    // A listing's result is awaited.
    bool Running() const { return current_ != 0; }
    // Threads not yet ended, awaited or let go of.
    std::size_t Threads() const { return workers_.size(); }

    static constexpr int kEndWaitMs = 2000;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        QObject* context = nullptr; // null once the owner stops listening
        bool finished = false;
        DeviceLists result;
    };
    struct Worker {
        std::uint64_t id;
        std::shared_ptr<Shared> shared;
        std::thread thread;
    };

    void Deliver(std::uint64_t id);

    std::unique_ptr<QObject> context_;
    std::vector<Worker> workers_;
    std::uint64_t lastId_ = 0;
    std::uint64_t current_ = 0;
    Done done_;
};

} // namespace kelvo
