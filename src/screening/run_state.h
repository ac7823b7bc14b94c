// What the screening run keeps between its own threads (the run's worker, the
// message intake on the sync loop, the window): the friends the service refused
// as too frequent, the refusals behind the failure pause, the numbering of the
// zombie remarks, and the pause. Every member may be called from any thread.
#pragma once

#include <mutex>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

class RunState {
public:
    // Friends the service told "sending too often"; the run sends to them again.
    void noteRateLimited(const Text& userName);
    std::vector<Text> takeRateLimited();

    // Counts a refusal as too frequent in the run going on; the count so far, this one included.
    int noteTooFrequent();
    // A new run starts with no refusals.
    void resetTooFrequent();
    // Counts a refusal as too frequent that came at the longest pause; how many came so in a row.
    int noteRefusalAtLongestPause();
    // The service took a text: refusals in a row start again from none.
    void noteTextTaken();

    void setRemarkSequence(int value);
    // The number for the next zombie found, counting it as used.
    int takeRemarkNumber();

    // Whether the run waits before its next friend: the user paused it, or a hold is on.
    bool paused() const;
    // The user's pause ("暂停" / "继续"); a hold ending never lifts it.
    void setPaused(bool paused);
    // A failure countdown or a question holds the run while it lasts; holds from several threads add up.
    void hold(bool on);

private:
    mutable std::mutex mutex_;
    std::vector<Text> rateLimited_;
    int tooFrequentInRun_ = 0;
    int refusalsAtLongestInARow_ = 0;
    int remarkSequence_ = 1;
    bool paused_ = false;
    int holds_ = 0;
};

}  // namespace velmo
