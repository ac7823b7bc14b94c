// The user's friends and group chats. Retrieval replaces a list whole, so a
// worker reading it never sees one half built; readers take snapshots.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/contact_record.h"
#include "core/packed_contacts.h"

namespace velmo {

class ContactLists {
public:
    std::vector<ContactRecord> friends() const;
    // One text of the friend at `position` (from 0); "" when there is none.
    Text friendText(std::size_t position, ContactField field) const;
    // Whether each friend, in order, is marked a zombie.
    std::vector<bool> zombieMarks() const;
    std::vector<ContactRecord> groups() const;
    // The group chats' members who are not friends, read at login; a new contact list empties them.
    std::vector<GroupStrangerEntry> strangers() const;
    void setStrangers(std::vector<GroupStrangerEntry> strangers);
    // Their details, read by the first group-member export of a session.
    std::vector<ContactRecord> groupMembers() const;
    void setGroupMembers(std::vector<ContactRecord> members);
    std::size_t friendCount() const;
    // A new contact list; the strangers of the old one go with it.
    void replace(PackedContacts friends, std::vector<ContactRecord> groups);
    // Reorders the friends by the first letter of their initials.
    void sortFriends();

    // Position (from 0) of the first friend with that user name.
    std::optional<std::size_t> findFriend(const Text& userName) const;
    // Every position of that user name, in list order.
    std::vector<std::size_t> positionsOf(const Text& userName) const;
    std::optional<ContactRecord> friendAt(std::size_t position) const;
    // Sets every entry of that user name; returns their positions, so the rows can follow.
    std::vector<std::size_t> setRemarkName(const Text& userName, const Text& remark);
    // Marks the first friend of that user name a zombie; its nickname, or nothing when none has the name.
    std::optional<Text> markZombie(const Text& userName);
    bool isFriend(const Text& userName) const;
    // The user's own name, or any friend's.
    bool isSelfOrFriend(const Text& userName, const Text& selfUserName) const {
        return userName == selfUserName || isFriend(userName);
    }

    // The first group chat of that name gets the count; unknown names change nothing.
    void setGroupMemberCount(const Text& userName, int count);
    // Position (from 1) of the first group chat of that name; 1 when none matches.
    std::size_t findGroupIndex(const Text& userName) const;

private:
    void indexFriends();
    // The index range of that user name's positions; under the lock.
    std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator> indexRange(
        std::string_view userName) const;
    std::string_view userNameAt(std::uint32_t position) const {
        return friends_.shownText(position, ContactField::userName);
    }

    mutable std::mutex mutex_;
    PackedContacts friends_;
    // Positions ordered by user name, then position: lookups without an allocation per friend.
    std::vector<std::uint32_t> byUserName_;
    // The ranges of the index that hold friends of one name, [begin, end): the sort
    // puts each range's positions back in order without comparing names.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sharedNames_;
    std::vector<ContactRecord> groups_;
    std::vector<GroupStrangerEntry> strangers_;
    std::vector<ContactRecord> groupMembers_;
};

// The friend order: 26 passes, one per letter A to Z, each swapping the
// friends whose initials begin with it to the front. Not a stable sort.
// Returns where each friend came from: the one now at i was at `order[i]`.
std::vector<std::uint32_t> sortFriendList(PackedContacts& friends);

}  // namespace velmo
