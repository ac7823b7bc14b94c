#include "app/ui/gui_thread_queue.h"

namespace velmo {

void GuiThreadQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(work));
    if (wakeUpPending_) return;
    wakeUpPending_ = true;
    QMetaObject::invokeMethod(this, "runQueued", Qt::QueuedConnection);
}

void GuiThreadQueue::runQueued() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(queued_);
        wakeUpPending_ = false;
    }
    for (auto& item : work) item();
}

}  // namespace velmo
