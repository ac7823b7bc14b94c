/*
 * Every method locks the one mutex, so the worker, the intake and the window may call in any
 * order; the counters only rise until resetTooFrequent or noteTextTaken clears them.
 */
#include "screening/run_state.h"

#include <utility>

namespace velmo {

void RunState::noteRateLimited(const Text& userName) {
    std::lock_guard lock(mutex_);
    rateLimited_.push_back(userName);
}

std::vector<Text> RunState::takeRateLimited() {
    std::lock_guard lock(mutex_);
    // Hands over the whole list and leaves it empty, so each refused friend is returned once.
    return std::exchange(rateLimited_, {});
}

int RunState::noteTooFrequent() {
    std::lock_guard lock(mutex_);
    return ++tooFrequentInRun_;
}

void RunState::resetTooFrequent() {
    std::lock_guard lock(mutex_);
    tooFrequentInRun_ = 0;
    refusalsAtLongestInARow_ = 0;
}

int RunState::noteRefusalAtLongestPause() {
    std::lock_guard lock(mutex_);
    return ++refusalsAtLongestInARow_;
}

void RunState::noteTextTaken() {
    std::lock_guard lock(mutex_);
    refusalsAtLongestInARow_ = 0;
}

void RunState::setRemarkSequence(int value) {
    std::lock_guard lock(mutex_);
    remarkSequence_ = value;
}

int RunState::takeRemarkNumber() {
    std::lock_guard lock(mutex_);
    return remarkSequence_++;
}

bool RunState::paused() const {
    std::lock_guard lock(mutex_);
    return paused_ || holds_ > 0;
}

void RunState::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void RunState::hold(bool on) {
    std::lock_guard lock(mutex_);
    // Holds are counted: paused() stays true until every hold(true) has had its hold(false).
    holds_ += on ? 1 : -1;
}

}  // namespace velmo
