#include "core/contact_lists.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace velmo {

namespace {

// Orders the entries by key, entries of one key in the order they came: a byte of
// the key at a time from the last, and only the bytes in which keys differ. The
// keys of random names would cost a comparison sort a mispredicted branch at
// nearly every step.
void sortByKeyStably(std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries) {
    if (entries.empty()) return;
    std::uint64_t differing = 0;
    for (const auto& entry : entries) differing |= entry.first ^ entries.front().first;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(entries.size());
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((differing >> shift) & 0xFF) == 0) continue;
        std::array<std::size_t, 256> next{};
        for (const auto& entry : entries) ++next[(entry.first >> shift) & 0xFF];
        std::size_t start = 0;
        for (std::size_t& count : next) start += std::exchange(count, start);
        for (const auto& entry : entries) sorted[next[(entry.first >> shift) & 0xFF]++] = entry;
        entries.swap(sorted);
    }
}

}  // namespace

std::vector<std::uint32_t> sortFriendList(PackedContacts& friends) {
    // The swaps run on each friend's first initial and position; the records move once,
    // afterwards. The initials lie in a row of their own, so memchr finds the next one of
    // a letter.
    std::string letters(friends.size(), '\0');
    std::vector<std::uint32_t> positions(friends.size());
    std::array<std::size_t, 26> left{};
    for (std::uint32_t i = 0; i < friends.size(); ++i) {
        std::string_view initials = friends.shownText(i, ContactField::remarkPyInitial);
        if (initials.empty()) initials = friends.shownText(i, ContactField::pyInitial);
        if (!initials.empty()) letters[i] = initials.front();
        positions[i] = i;
        if (letters[i] >= 'A' && letters[i] <= 'Z') ++left[static_cast<std::size_t>(letters[i] - 'A')];
    }
    std::size_t fill = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Each letter's pass ends at its last friend: the swaps past it would be none.
        for (std::size_t count = left[static_cast<std::size_t>(letter - 'A')], j = fill; count > 0; --count, ++j) {
            j = static_cast<std::size_t>(static_cast<const char*>(std::memchr(letters.data() + j, letter, letters.size() - j)) -
                                         letters.data());
            std::swap(letters[fill], letters[j]);
            std::swap(positions[fill], positions[j]);
            ++fill;
        }
    }
    friends.reorder(positions);
    return positions;
}

std::vector<ContactRecord> ContactLists::friends() const {
    std::lock_guard lock(mutex_);
    return {friends_.begin(), friends_.end()};
}

Text ContactLists::friendText(std::size_t position, ContactField field) const {
    std::lock_guard lock(mutex_);
    return position < friends_.size() ? friends_.text(position, field) : Text();
}

std::vector<bool> ContactLists::zombieMarks() const {
    std::lock_guard lock(mutex_);
    std::vector<bool> marks(friends_.size());
    for (std::size_t i = 0; i < friends_.size(); ++i) marks[i] = friends_.zombieState(i) == 1;
    return marks;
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

void ContactLists::replace(PackedContacts friends, std::vector<ContactRecord> groups) {
    std::lock_guard lock(mutex_);
    friends_ = std::move(friends);
    groups_ = std::move(groups);
    strangers_.clear();
    indexFriends();
}

void ContactLists::indexFriends() {
    // The first eight bytes of a name, as a number, order it like the bytes do and
    // settle nearly every comparison without reaching into the texts.
    const auto leadingBytes = [](std::string_view name) {
        std::uint64_t key = 0;
        if (name.size() >= 8) {
            std::memcpy(&key, name.data(), 8);
            return std::endian::native == std::endian::little ? __builtin_bswap64(key) : key;
        }
        for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
        return key;
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(friends_.size());
    for (std::uint32_t i = 0; i < keyed.size(); ++i) keyed[i] = {leadingBytes(userNameAt(i)), i};
    sortByKeyStably(keyed);
    // Names that share their first eight bytes are ordered by the rest of them; among
    // those, the runs of friends of one name are noted.
    sharedNames_.clear();
    for (auto run = keyed.begin(); run != keyed.end();) {
        const auto next = std::find_if(run + 1, keyed.end(), [&](const auto& entry) { return entry.first != run->first; });
        if (next - run > 1) {
            std::stable_sort(run, next, [this](const auto& a, const auto& b) { return userNameAt(a.second) < userNameAt(b.second); });
            for (auto same = run; same != next;) {
                const auto other = std::find_if(same + 1, next, [&](const auto& entry) {
                    return userNameAt(entry.second) != userNameAt(same->second);
                });
                if (other - same > 1) {
                    sharedNames_.emplace_back(static_cast<std::uint32_t>(same - keyed.begin()),
                                              static_cast<std::uint32_t>(other - keyed.begin()));
                }
                same = other;
            }
        }
        run = next;
    }
    byUserName_.resize(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) byUserName_[i] = keyed[i].second;
}

auto ContactLists::indexRange(std::string_view userName) const
    -> std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator> {
    const auto first = std::partition_point(byUserName_.begin(), byUserName_.end(),
                                            [&](std::uint32_t at) { return userNameAt(at) < userName; });
    const auto last = std::partition_point(first, byUserName_.end(),
                                           [&](std::uint32_t at) { return userNameAt(at) == userName; });
    return {first, last};
}

void ContactLists::sortFriends() {
    std::lock_guard lock(mutex_);
    const std::vector<std::uint32_t> order = sortFriendList(friends_);
    // The index keeps its order of names: only the positions change, and among
    // friends of one name (rare) the order of positions is restored.
    std::vector<std::uint32_t> newPosition(order.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) newPosition[order[i]] = i;
    for (std::uint32_t& at : byUserName_) at = newPosition[at];
    for (const auto& [begin, end] : sharedNames_) std::sort(byUserName_.begin() + begin, byUserName_.begin() + end);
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
    for (auto at = first; at != last; ++at) friends_.setText(*at, ContactField::remarkName, remark);
    return {first, last};
}

std::optional<Text> ContactLists::markZombie(const Text& userName) {
    std::lock_guard lock(mutex_);
    const auto [first, last] = indexRange(userName);
    if (first == last) return std::nullopt;
    friends_.setZombieState(*first, 1);
    return Text(friends_.shownText(*first, ContactField::nickName));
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
