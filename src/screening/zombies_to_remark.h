// Zombies whose notices came while sending, with "边发边备注" on, waiting for
// their remarks. The sync loop only finds them; the run gives the remarks on its
// own worker, so a refused remark's failure pause never holds up the sync checks
// that keep the session alive.
#pragma once

#include <mutex>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

class ZombiesToRemark {
public:
    struct Zombie {
        Text userName;
        Text remark;
    };
    // Any thread: the zombie with that UserName is to get that remark.
    void add(const Text& userName, const Text& remark);
    // The zombies added since the last take, in the order their notices came.
    std::vector<Zombie> takeAll();

private:
    std::mutex mutex_;
    std::vector<Zombie> zombies_;
};

}  // namespace velmo
