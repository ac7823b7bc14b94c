/*
 * Drives the main view's progress display: secondsLeft turns the pace so far into an estimate, and
 * RunProgress shows progress at construction, after each friend and when cleared.
 */
#include "screening/run_progress.h"

#include <algorithm>
#include <cmath>

#include "core/main_view.h"

namespace velmo {

std::optional<int> secondsLeft(std::chrono::steady_clock::duration elapsed, int done, int remaining) {
    if (done <= 0) return std::nullopt;
    const double perFriend = std::chrono::duration<double>(elapsed).count() / done;
    // Example: 60 s for 4 friends gives 15 s each, so 6 remaining gives 90; a negative remaining
    // counts as none.
    return static_cast<int>(std::lround(perFriend * std::max(0, remaining)));
}

RunProgress::RunProgress(MainView& view, int total) : view_(view), total_(total) {
    view_.showProgress(0, total_, std::nullopt);
}

void RunProgress::friendDone() {
    ++done_;
    // Paused time is subtracted from the elapsed time, and the shown total never falls below the
    // count done.
    view_.showProgress(done_, std::max(total_, done_),
                       secondsLeft(std::chrono::steady_clock::now() - start_ - pausedFor_, done_, total_ - done_));
}

void RunProgress::finish() { view_.showProgress(0, 0, std::nullopt); }

}  // namespace velmo
