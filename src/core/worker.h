// A background thread that runs with a stop token. Stopping requests the stop
// and waits for the thread, which ends promptly because every wait and every
// request it makes observes the token.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace velmo {

// The stop token of the worker running on this thread; a token that never
// stops on any other thread. Views drop what a stopped worker still asks to show.
std::stop_token currentWorkerStopToken();

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { stop(); }

    // Stops a previous run first.
    void start(std::function<void(std::stop_token)> run);
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    std::jthread thread_;
};

}  // namespace velmo
