/*
 * Builds journal keys from contact records and gives the words the exports use for a change in a
 * friend.
 */
#include "core/run_journal_port.h"

#include "core/contact_record.h"

namespace velmo {

FriendKey FriendKey::of(const ContactRecord& record, std::size_t listRow) {
    // The key's identity is the four texts. listRow only tells apart friends that share all four.
    return {record.nickName, record.remarkName, record.sex, record.province, listRow};
}

const char* changeWord(FriendChange change) {
    switch (change) {
        case FriendChange::added: return "新增";
        case FriendChange::restored: return "已恢复";
        case FriendChange::none: break;
    }
    // Reached for none, and for any value outside the enum, giving "".
    return "";
}

}  // namespace velmo
