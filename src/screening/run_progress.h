// The progress of a run over the ticked friends, beside the status text:
// friends done of all, and the time left at the pace measured so far.
#pragma once

#include <chrono>
#include <optional>

namespace velmo {

class MainView;

// Seconds left for `remaining` more friends at the pace of `done` in `elapsed`; nothing before the first.
std::optional<int> secondsLeft(std::chrono::steady_clock::duration elapsed, int done, int remaining);

class RunProgress {
public:
    // Shows 0 of `total` at once.
    RunProgress(MainView& view, int total);

    void friendDone();
    // The time a pause held the run does not count in the pace.
    void leaveOut(std::chrono::steady_clock::duration paused) { pausedFor_ += paused; }
    // Hides the progress.
    void finish();
    int done() const { return done_; }
    int total() const { return total_; }

private:
    MainView& view_;
    const int total_;
    int done_ = 0;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration pausedFor_{};
};

}  // namespace velmo
