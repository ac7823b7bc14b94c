#include "core/contact_lists.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace velmo {

void sortFriendList(std::vector<ContactRecord>& friends) {
    // The swaps run on each friend's key and position; the records move once, at the end.
    std::vector<std::pair<char, std::size_t>> order;
    order.reserve(friends.size());
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const Text& initials = friends[i].remarkPyInitial.empty() ? friends[i].pyInitial : friends[i].remarkPyInitial;
        order.emplace_back(initials.empty() ? '\0' : initials.front(), i);
    }
    std::size_t fill = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        for (std::size_t j = fill; j < order.size(); ++j) {
            if (order[j].first == letter) std::swap(order[fill++], order[j]);
        }
    }
    std::vector<ContactRecord> sorted;
    sorted.reserve(friends.size());
    for (const auto& entry : order) sorted.push_back(std::move(friends[entry.second]));
    friends = std::move(sorted);
}

std::vector<ContactRecord> ContactLists::friends() const {
    std::lock_guard lock(mutex_);
    return friends_;
}

std::vector<ContactRecord> ContactLists::groups() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

std::vector<GroupStrangerEntry> ContactLists::strangers() const {
    std::lock_guard lock(mutex_);
    return strangers_;
}

void ContactLists::setStrangers(std::vector<GroupStrangerEntry> strangers) {
    std::lock_guard lock(mutex_);
    strangers_ = std::move(strangers);
}

std::vector<ContactRecord> ContactLists::groupMembers() const {
    std::lock_guard lock(mutex_);
    return groupMembers_;
}

void ContactLists::setGroupMembers(std::vector<ContactRecord> members) {
    std::lock_guard lock(mutex_);
    groupMembers_ = std::move(members);
}

std::size_t ContactLists::friendCount() const {
    std::lock_guard lock(mutex_);
    return friends_.size();
}

void ContactLists::replace(std::vector<ContactRecord> friends, std::vector<ContactRecord> groups) {
    std::lock_guard lock(mutex_);
    friends_ = std::move(friends);
    groups_ = std::move(groups);
    strangers_.clear();
    indexFriends();
}

void ContactLists::indexFriends() {
    byUserName_.resize(friends_.size());
    std::iota(byUserName_.begin(), byUserName_.end(), 0u);
    std::stable_sort(byUserName_.begin(), byUserName_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return friends_[a].userName < friends_[b].userName; });
}

auto ContactLists::indexRange(const Text& userName) const
    -> std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator> {
    const auto first = std::partition_point(byUserName_.begin(), byUserName_.end(),
                                            [&](std::uint32_t at) { return friends_[at].userName < userName; });
    const auto last = std::partition_point(first, byUserName_.end(),
                                           [&](std::uint32_t at) { return friends_[at].userName == userName; });
    return {first, last};
}

void ContactLists::sortFriends() {
    std::lock_guard lock(mutex_);
    sortFriendList(friends_);
    indexFriends();
}

std::optional<std::size_t> ContactLists::findFriend(const Text& userName) const {
    std::lock_guard lock(mutex_);
    const auto [first, last] = indexRange(userName);
    if (first == last) return std::nullopt;
    return *first;
}

std::vector<std::size_t> ContactLists::positionsOf(const Text& userName) const {
    std::lock_guard lock(mutex_);
    const auto [first, last] = indexRange(userName);
    return {first, last};
}

std::optional<ContactRecord> ContactLists::friendAt(std::size_t position) const {
    std::lock_guard lock(mutex_);
    if (position >= friends_.size()) return std::nullopt;
    return friends_[position];
}

std::vector<std::size_t> ContactLists::setRemarkName(const Text& userName, const Text& remark) {
    std::lock_guard lock(mutex_);
    const auto [first, last] = indexRange(userName);
    for (auto at = first; at != last; ++at) friends_[*at].remarkName = remark;
    return {first, last};
}

std::optional<Text> ContactLists::markZombie(const Text& userName) {
    std::lock_guard lock(mutex_);
    const auto [first, last] = indexRange(userName);
    if (first == last) return std::nullopt;
    ContactRecord& record = friends_[*first];
    record.zombieState = 1;
    return record.nickName;
}

bool ContactLists::isFriend(const Text& userName) const { return findFriend(userName).has_value(); }

void ContactLists::setGroupMemberCount(const Text& userName, int count) {
    std::lock_guard lock(mutex_);
    for (auto& group : groups_) {
        if (group.userName == userName) {
            group.memberCount = count;
            return;
        }
    }
}

std::size_t ContactLists::findGroupIndex(const Text& userName) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].userName == userName) return i + 1;
    }
    return 1;
}

}  // namespace velmo
