// What a run found of a friend, or what remark-all did to it: the friend
// list's "结果" column holds this value, and the views word it.
#pragma once

#include <cstdint>

namespace velmo {

enum class FriendResult : std::uint8_t {
    none,      // not judged (yet)
    fan,       // the text went out and no notice came: still a friend
    zombie,    // a notice said the friend deleted or blocked the user
    remarked,  // remark-all gave the friend its remark
    failed,    // remark-all's remark was refused
    skipped,   // remark-all left it: already labelled by sex
};

}  // namespace velmo
