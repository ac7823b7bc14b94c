// A session the service ends within a minute of the login is, today, most
// likely the service restricting the account or this way in; logging in again
// and again then makes the restriction longer. Such ends are told apart here.
#pragma once

#include <chrono>
#include <optional>

#include "text/text_ops.h"

namespace velmo {

class EarlySessionEnds {
public:
    using Clock = std::chrono::steady_clock;
    enum class End {
        ordinary,
        early,       // within a minute of the login
        earlyAgain,  // and another one did the same within the hour before
    };

    void loggedIn(Clock::time_point at);
    // The session of the last login ended at `at`. The spans shrink with the program's time scale.
    End ended(Clock::time_point at);

private:
    std::optional<Clock::time_point> loginAt_;
    std::optional<Clock::time_point> lastEarlyEnd_;
};

// The status bar's words for an early end, and the box's for a second one within the hour.
Text earlySessionEndText();
Text earlyAgainAdvice();

}  // namespace velmo
