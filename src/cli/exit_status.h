// velmo-cli's exit statuses, which scripts read.
#pragma once

namespace velmo {

enum ExitStatus : int {
    kDone = 0,            // the command did its work; a check ran to its end
    kOtherFailure = 1,    // bad options, unreadable files, anything else: said in one line
    kServiceRefused = 2,  // the service refused the login or ended the session
    kUserStopped = 3,     // Ctrl+C, or no to a question
    kLimitReached = 4,    // the daily cap or a cool-down stopped the check
};

}  // namespace velmo
