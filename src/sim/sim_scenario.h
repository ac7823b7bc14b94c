// Who the simulated service's user is and whom the user knows: the own
// profile, the contact list as webwxgetcontact gives it (friends, official
// accounts, group chats), the people met only in group chats, and which
// friends have deleted or blocked the user. Texts are UTF-8 as the service
// holds them, emoji markup included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

enum class SimContactKind {
    person,           // a friend in the user's contact list
    officialAccount,  // VerifyFlag 8, 24 or 56
    groupChat,        // a group chat saved to the contact list; UserName "@@..."
    stranger,         // someone met only in a group chat
};

enum class SimFriendship {
    mutual,
    deletedUser,  // the friend removed the user: a text to them brings the friend-verification notice
    blockedUser,  // the friend blocked the user: a text to them is refused
};

struct SimGroupMember {
    std::string userName;     // the user's own, a friend's or a stranger's
    std::string displayName;  // the name set for this group; usually empty
};

struct SimContact {
    SimContactKind kind = SimContactKind::person;
    std::string userName;  // "@" + 32 hex digits; "@@" + 64 for group chats; a few service accounts have plain names
    std::string nickName;
    std::string remarkName;
    int sex = 0;  // 0 unknown, 1 male, 2 female
    std::string signature;
    std::string province;
    std::string city;
    std::string alias;
    int verifyFlag = 0;
    std::int64_t attrStatus = 0;  // friends: a large number; accounts and group chats: 0
    int contactFlag = 0;
    int snsFlag = 0;
    int starFriend = 0;
    std::int64_t headImgSeq = 0;
    SimFriendship friendship = SimFriendship::mutual;  // persons only

    // Group chats only.
    std::string encryChatRoomId;  // "@" + 32 hex digits
    std::vector<SimGroupMember> members;
    bool ownedBySelf = false;
};

struct SimProfile {
    std::string uin;       // ten digits
    std::string userName;  // "@" + 32 hex digits
    std::string nickName;
    int sex = 0;
    std::string signature;
    std::string alias;
    std::int64_t headImgSeq = 0;
};

struct SimScenario {
    SimProfile self;
    std::vector<SimContact> contacts;   // in the order webwxgetcontact lists them
    std::vector<SimContact> strangers;  // known through group chats only

    // A few hundred friends with Chinese names (emoji markup, escaped quotes,
    // characters outside GB2312 among them, some with remarks), about 5 % of
    // them having deleted and 3 % blocked the user, official accounts and six
    // group chats whose members include strangers. The same seed gives the
    // same scenario.
    static SimScenario demo(std::size_t friendCount = 300, unsigned seed = 7);

    // Contacts and strangers; nullptr when the name is unknown.
    const SimContact* find(std::string_view userName) const;
    SimContact* find(std::string_view userName);

    std::vector<const SimContact*> ofKind(SimContactKind kind) const;
    std::vector<const SimContact*> friendsWith(SimFriendship friendship) const;
};

}  // namespace velmo
