// A background thread that runs with a stop token. Stopping requests the stop
// and waits for the thread, which ends promptly because every wait and every
// request it makes observes the token.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace velmo {

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { stop(); }

    // Stops a previous run first.
    void start(std::function<void(std::stop_token)> run) {
        stop();
        thread_ = std::jthread(std::move(run));
    }
    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        if (thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    bool running() const { return thread_.joinable(); }

private:
    std::jthread thread_;
};

}  // namespace velmo
