// Work a command of the window hands off its thread: it runs on a worker with
// a stop token, and its answer comes back to the thread that made the task,
// through that thread's event queue, so the window never waits for it. A task
// stopped, restarted or destroyed drops its answer.
#pragma once

#include <QObject>

#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/worker.h"

namespace velmo {

class BackgroundTask {
public:
    BackgroundTask() : home_(std::make_unique<QObject>()) {}
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { stop(); }

    // `work(stop_token)` runs on the worker; `then(answer)` (or `then()` for work without one) runs on this
    // task's thread afterwards, unless the task was stopped meanwhile. Stops a task still running first.
    template <class Work, class Then>
    void start(Work work, Then then) {
        const unsigned generation = ++generation_;
        running_ = true;
        worker_.start([this, generation, work = std::move(work), then = std::move(then)](std::stop_token stop) mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, std::stop_token>>) {
                work(stop);
                if (!stop.stop_requested()) deliver(generation, [then = std::move(then)]() mutable { then(); });
            } else {
                auto answer = work(stop);
                if (stop.stop_requested()) return;
                deliver(generation, [then = std::move(then), answer = std::move(answer)]() mutable {
                    then(std::move(answer));
                });
            }
        });
    }
    // Ends the work at once (every wait and request observes the stop) and drops its answer.
    void stop();
    // From start until its answer has been handed over, or it was stopped.
    bool running() const { return running_; }

private:
    template <class Handover>
    void deliver(unsigned generation, Handover handover) {
        QMetaObject::invokeMethod(
            home_.get(),
            [this, generation, handover = std::move(handover)]() mutable {
                if (generation != generation_) return;
                running_ = false;
                handover();
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<QObject> home_;  // lives on the task's thread; answers queued to it die with it
    unsigned generation_ = 0;        // the task's thread only
    bool running_ = false;           // the task's thread only
    Worker worker_;
};

}  // namespace velmo
