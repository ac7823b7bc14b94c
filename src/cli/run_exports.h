// The window's exports made from a run the journal holds, byte for byte as the
// window writes them after that run: the friend sheet and the fan and zombie lists.
#pragma once

#include <string>
#include <vector>

#include "history/run_friends.h"

namespace velmo {

struct RunExports {
    std::string friendSheet;  // 好友列表.csv
    Text fans;                // 粉丝列表.txt
    Text zombies;             // 僵尸列表.txt
};

RunExports runExports(const std::vector<RunFriend>& friends);

}  // namespace velmo
