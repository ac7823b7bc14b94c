/*
 * Runs one background thread per Worker and records each worker's stop token in a thread-local, so
 * that code called from the thread can ask whether its run is being stopped.
 */
#include "core/worker.h"

namespace velmo {
namespace {

// On every other thread this stays default-constructed: a token with no stop state, which never
// reports a stop.
thread_local std::stop_token workerStopToken;

}  // namespace

std::stop_token currentWorkerStopToken() { return workerStopToken; }

void Worker::start(std::function<void(std::stop_token)> run) {
    // There is at most one run per Worker: the old thread is stopped and, unless this is its own
    // thread, joined before the new one replaces it.
    stop();
    thread_ = std::jthread([run = std::move(run)](std::stop_token stop) {
        // The token is set before run starts, so everything run calls sees it.
        workerStopToken = stop;
        run(std::move(stop));
    });
}

void Worker::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    // A thread cannot join itself (that throws), so a stop issued from inside the worker only
    // requests the stop.
    if (thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace velmo
