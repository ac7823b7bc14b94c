/*
 * Guards one stop flag with a mutex. requestStop sets it and wakes the condition variable, so each
 * pending sleepFor returns false early.
 */
#include "sim/sim_control.h"

namespace velmo {

bool SimControl::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool SimControl::sleepFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [this] { return stopping_; });
}

void SimControl::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

}  // namespace velmo
