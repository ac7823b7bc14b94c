/*
 * Drops logged sends at least one window old, then admits a new send only while fewer than `sends`
 * remain.
 */
#include "sim/sim_send_limit.h"

namespace velmo {

bool SimSendWindow::admit(const SimSendLimit& limit, Clock::time_point now) {
    while (!admitted_.empty() && now - admitted_.front() >= limit.window) admitted_.pop_front();
    if (admitted_.size() >= limit.sends) return false;
    admitted_.push_back(now);
    return true;
}

}  // namespace velmo
