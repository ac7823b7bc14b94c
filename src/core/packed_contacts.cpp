#include "core/packed_contacts.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace velmo {
namespace {

constexpr std::uint16_t bitOf(ContactField field) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(field)); }

// Room for `more` elements, growing at least by half: a list read page by page
// would otherwise be moved whole at every page, quadratic in the pages.
template <class Container>
void growFor(Container& container, std::size_t more) {
    const std::size_t needed = container.size() + more;
    if (needed > container.capacity()) {
        container.reserve(std::max(needed, container.capacity() + container.capacity() / 2));
    }
}

}  // namespace

PackedContacts::PackedContacts(const std::vector<ContactRecord>& records) {
    records_.reserve(records.size());
    for (const ContactRecord& record : records) add(record);
}

template <class Write>
PackedContacts::Slice PackedContacts::appendSlice(Write&& write) {
    const std::size_t start = arena_.size();
    write(arena_);
    // Offsets are 32 bits: a list of 4 GB of text is beyond any reply the engine accepts.
    if (arena_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("contact texts over 4 GB");
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(arena_.size() - start)};
}

void PackedContacts::add(const ContactValues& sent) {
    Record record;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        const auto field = static_cast<ContactField>(i);
        const std::string_view text = sent[i];
        // Many fields are empty, and an empty text other than the sex code cleans to nothing:
        // the record's empty slice stands for it.
        if (text.empty() && field != ContactField::sex) continue;
        if (cleanedWhenRead(field)) {
            record.texts[i] = appendSlice([&](std::string& arena) { arena += text; });
            record.asSent |= bitOf(field);
        } else {
            record.texts[i] = appendSlice([&](std::string& arena) { appendContactText(arena, field, text); });
        }
    }
    const std::string_view nickName = sent[static_cast<std::size_t>(ContactField::nickName)];
    if (nickName.find("<span") != std::string_view::npos) {
        record.nickNameWithEmoji = appendSlice([&](std::string& arena) { arena += velmo::nickNameWithEmoji(nickName); });
    }
    records_.push_back(record);
}

void PackedContacts::add(const ContactRecord& clean) {
    Record record;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        const Text& text = fieldOf(clean, static_cast<ContactField>(i));
        record.texts[i] = appendSlice([&](std::string& arena) { arena += text; });
    }
    if (!clean.nickNameWithEmoji.empty()) {
        record.nickNameWithEmoji = appendSlice([&](std::string& arena) { arena += clean.nickNameWithEmoji; });
    }
    record.memberCount = clean.memberCount;
    record.zombieState = static_cast<std::int16_t>(clean.zombieState);
    records_.push_back(record);
}

ContactRecord PackedContacts::operator[](std::size_t position) const {
    ContactRecord record;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        const auto field = static_cast<ContactField>(i);
        fieldOf(record, field) = text(position, field);
    }
    record.nickNameWithEmoji = sliceText(records_[position].nickNameWithEmoji);
    record.memberCount = records_[position].memberCount;
    record.zombieState = records_[position].zombieState;
    return record;
}

Text PackedContacts::text(std::size_t position, ContactField field) const {
    const Record& record = records_[position];
    const std::string_view kept = sliceText(record.texts[static_cast<std::size_t>(field)]);
    return (record.asSent & bitOf(field)) != 0 ? contactText(field, kept) : Text(kept);
}

void PackedContacts::setText(std::size_t position, ContactField field, std::string_view text) {
    // The old text stays in the arena unused: a remark is a few bytes, and the list is replaced at the next load.
    records_[position].texts[static_cast<std::size_t>(field)] = appendSlice([&](std::string& arena) { arena += text; });
    records_[position].asSent &= static_cast<std::uint16_t>(~bitOf(field));
    if (field == ContactField::nickName) records_[position].nickNameWithEmoji = {};
}

void PackedContacts::reorder(const std::vector<std::uint32_t>& order) {
    std::vector<Record> reordered;
    reordered.reserve(records_.size());
    for (const std::uint32_t from : order) reordered.push_back(records_[from]);
    records_ = std::move(reordered);
}

void PackedContacts::reserveMore(std::size_t records, std::size_t textBytes) {
    growFor(records_, records);
    growFor(arena_, textBytes);
}

void PackedContacts::shrinkToFit() {
    // A quarter spare or less stays: copying a fresh list costs more than the room it frees.
    if (arena_.capacity() - arena_.size() > arena_.size() / 4) arena_.shrink_to_fit();
    if (records_.capacity() - records_.size() > records_.size() / 4) records_.shrink_to_fit();
}

}  // namespace velmo
