/*
 * Coalesces work from any thread by target and runs it on the GUI thread at most once per kPace.
 * post updates the queue under the mutex and requests one queued runQueued; runQueued either waits
 * on the pacer or swaps the queue out and runs it unlocked.
 */
#include "app/ui/gui_thread_queue.h"

#include <algorithm>

namespace velmo {

GuiThreadQueue::GuiThreadQueue(QObject* parent) : QObject(parent) {
    pacer_.setSingleShot(true);
    connect(&pacer_, &QTimer::timeout, this, &GuiThreadQueue::runQueued);
}

void GuiThreadQueue::post(Target target, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    const auto queued = std::ranges::find(queued_, target, &Change::target);
    if (queued != queued_.end()) {
        queued->work = std::move(work);
    } else {
        queued_.push_back({target, std::move(work)});
    }
    if (wakeUpPending_) return;
    wakeUpPending_ = true;
    QMetaObject::invokeMethod(this, "runQueued", Qt::QueuedConnection);
}

void GuiThreadQueue::dropQueued(Target target) {
    std::lock_guard lock(mutex_);
    std::erase_if(queued_, [&](const Change& change) { return change.target == target; });
}

void GuiThreadQueue::runQueued() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRun_ < kPace) {
        // E.g. 20 ms after a run the pacer fires in 30 ms; wakeUpPending_ stays true meanwhile, so
        // further posts only update the queue.
        if (!pacer_.isActive()) pacer_.start(std::chrono::ceil<std::chrono::milliseconds>(lastRun_ + kPace - now));
        return;
    }
    lastRun_ = now;
    std::vector<Change> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(queued_);
        wakeUpPending_ = false;
    }
    for (auto& change : work) change.work();
}

}  // namespace velmo
