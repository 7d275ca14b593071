#include "link/DeviceListing.h"

#include <QObject>

#include <algorithm>
#include <chrono>

namespace kelvo {

DeviceListing::DeviceListing() : context_(std::make_unique<QObject>()) {}

DeviceListing::~DeviceListing()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    for (Worker& w : workers_) {
        bool finished = false;
        {
            std::unique_lock lock(w.shared->mutex);
            // From here on the thread posts nothing: it holds this lock while it posts.
            w.shared->context = nullptr;
            finished = w.shared->ended.wait_until(lock, end, [&] { return w.shared->finished; });
        }
        if (finished)
            w.thread.join();
        else
            w.thread.detach(); // it owns all it touches
    }
    // Results posted and not yet delivered go with the context.
}

void DeviceListing::Start(Job job, Done done)
{
    Cancel();
    const std::uint64_t id = ++lastId_;
    auto shared = std::make_shared<Shared>();
    shared->context = context_.get();
    current_ = id;
    done_ = std::move(done);
    std::thread thread([this, id, shared, job = std::move(job)] {
        DeviceLists result = job();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->finished = true;
        shared->ended.notify_all();
        // The context lives as long as this object: a delivery that comes after it is gone
        // never comes, as the context's posted calls go with it.
        if (shared->context)
            QMetaObject::invokeMethod(shared->context, [this, id] { Deliver(id); }, Qt::QueuedConnection);
    });
    workers_.push_back(Worker{id, std::move(shared), std::move(thread)});
}

void DeviceListing::Cancel()
{
    current_ = 0;
    done_ = {};
}

void DeviceListing::Deliver(std::uint64_t id)
{
    const auto it = std::find_if(workers_.begin(), workers_.end(), [id](const Worker& w) { return w.id == id; });
    if (it == workers_.end())
        return;
    DeviceLists result;
    {
        std::lock_guard lock(it->shared->mutex);
        result = std::move(it->shared->result);
    }
    it->thread.join(); // it has finished; only its last steps are left
    workers_.erase(it);
    if (id != current_)
        return; // let go of meanwhile
    current_ = 0;
    Done done = std::move(done_);
    done_ = {};
    done(std::move(result));
}

} // namespace kelvo
