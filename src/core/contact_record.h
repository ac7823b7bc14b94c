// One contact as the program keeps it: texts as the service sent them, cleaned
// of quotes and emoji markup, escapes left as they stand.
#pragma once

#include <cstddef>

#include "text/text_ops.h"

namespace velmo {

struct ContactRecord {
    Text userName;  // group chats begin with "@@"
    Text nickName;
    // The nickname with the characters its emoji stand for, where the lists show "*"; "" for a name
    // without emoji. A remark made from the name carries them.
    Text nickNameWithEmoji;
    Text headImgUrl;
    Text alias;
    Text sex;  // "男", "女" or "未知"
    Text province;
    Text city;
    Text signature;
    int memberCount = 0;  // group chats: members read at login
    Text remarkName;
    Text pyInitial;
    Text remarkPyInitial;
    int zombieState = 0;  // 1: deleted or blocked the user
    Text encryChatRoomId;
};

// A member of one of the user's group chats who is not a friend, as the chat's
// details name them; a person in several chats is listed once per chat.
struct GroupStrangerEntry {
    Text userName;
    Text nickName;
    std::size_t groupIndex = 0;  // position (from 1) of the chat among the group chats
    Text encryChatRoomId;        // the chat's own
};

}  // namespace velmo
