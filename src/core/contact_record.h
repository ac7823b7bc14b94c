// One contact as the program keeps it: texts as the service sent them, cleaned
// of quotes and emoji markup, escapes left as they stand.
#pragma once

#include "http/text_ops.h"

namespace velmo {

struct ContactRecord {
    Text userName;  // group chats begin with "@@"
    Text nickName;
    Text headImgUrl;
    Text alias;
    Text sex;  // "男", "女" or "未知"
    Text province;
    Text signature;
    int memberCount = 0;  // group chats: members read at login
    Text remarkName;
    Text pyInitial;
    Text remarkPyInitial;
    int zombieState = 0;  // 1: deleted or blocked the user
    Text encryChatRoomId;
};

}  // namespace velmo
