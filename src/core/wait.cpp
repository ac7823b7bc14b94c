/*
 * Keeps one process-wide time scale and sleeps for scaled durations that a stop token cuts short.
 */
#include "core/wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmo {
namespace {

// It is atomic so that a scale set on one thread is seen by workers reading it on others.
std::atomic<double> scaleFactor{1.0};

}  // namespace

// Zero, negative and NaN scales all fall back to 1.0.
void setTimeScale(double scale) { scaleFactor = scale > 0 ? scale : 1.0; }

double timeScale() { return scaleFactor; }

bool waitFor(int milliseconds, std::stop_token stop) {
    // A negative wait counts as zero. With scale 0.01, 2000 ms becomes 20 ms, and any fraction of
    // a millisecond is cut off.
    const auto duration = std::chrono::milliseconds(static_cast<long long>(std::max(0, milliseconds) * timeScale()));
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate never holds, so wait_for returns false both on timeout and on a stop. The
    // stop_requested check tells the two apart, and a stop that arrives together with the timeout
    // counts as a stop.
    return !woken.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace velmo
