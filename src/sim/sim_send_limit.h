// How fast the service lets an account send: at most `sends` texts in any
// stretch of `window`, and what a client over that limit is told.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace velmo {

struct SimSendLimit {
    std::size_t sends = 10;
    std::chrono::milliseconds window{std::chrono::seconds(60)};
    // The service has answered a send over the limit both ways: with the
    // endpoint's error reply (Ret 1205), or with Ret 0 and a system notice
    // from the recipient that arrives through the sync.
    enum class Refusal { ret1205, notice };
    Refusal refusal = Refusal::ret1205;
};

// A sliding log of the sends let through. A refused send is not logged: the
// limit is on texts delivered, so a client that waits out the window gets
// through however often it was refused meanwhile.
class SimSendWindow {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a send at `now` is within the limit; one that is counts from then on.
    bool admit(const SimSendLimit& limit, Clock::time_point now);

private:
    std::deque<Clock::time_point> admitted_;  // oldest first
};

}  // namespace velmo
