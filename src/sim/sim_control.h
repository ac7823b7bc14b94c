// What a request handler can ask of the server while it runs: whether the
// server is stopping, and a sleep that stop() cuts short, so a slow handler
// never holds up shutdown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmo {

class SimControl {
public:
    bool stopping() const;
    // Sleeps for `duration`; false when the server began stopping first.
    bool sleepFor(std::chrono::milliseconds duration) const;
    // Wakes every sleeper for good.
    void requestStop();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
};

}  // namespace velmo
