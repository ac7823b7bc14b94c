// How the friend list and its exports word a friend's result.
#pragma once

#include "core/friend_result.h"
#include "text/text_ops.h"

namespace velmo {

// "粉丝", "僵尸", "已备注", "失败", "跳过"; nothing for a friend not judged.
const Text& resultWord(FriendResult result);

}  // namespace velmo
