/*
 * Maps each FriendResult to its word. The words are function statics built on first use, so the
 * returned references stay valid after the call.
 */
#include "contacts/result_words.h"

#include "text/code_pages.h"

namespace velmo {

const Text& resultWord(FriendResult result) {
    static const Text none;
    static const Text fan = fromUtf8("粉丝");
    static const Text zombie = fromUtf8("僵尸");
    static const Text remarked = fromUtf8("已备注");
    static const Text failed = fromUtf8("失败");
    static const Text skipped = fromUtf8("跳过");
    switch (result) {
        case FriendResult::none: return none;
        case FriendResult::fan: return fan;
        case FriendResult::zombie: return zombie;
        case FriendResult::remarked: return remarked;
        case FriendResult::failed: return failed;
        case FriendResult::skipped: return skipped;
    }
    // A value outside the listed cases also gives the empty word.
    return none;
}

}  // namespace velmo
