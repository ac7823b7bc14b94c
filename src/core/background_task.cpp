/*
 * Stopping advances the generation, so any answer already queued is dropped.
 */
#include "core/background_task.h"

namespace velmo {

void BackgroundTask::stop() {
    ++generation_;
    running_ = false;
    worker_.stop();
}

}  // namespace velmo
