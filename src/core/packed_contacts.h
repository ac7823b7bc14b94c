// A list of contacts whose texts share one arena: a record holds where each of
// its texts lies, so a list of thousands is two allocations, not ten per friend.
// Fields nobody shows stay as the service sent them until they are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact_fields.h"
#include "core/contact_record.h"

namespace velmo {

class PackedContacts {
public:
    PackedContacts() = default;
    // Records already cleaned.
    explicit PackedContacts(const std::vector<ContactRecord>& records);
    PackedContacts(std::initializer_list<ContactRecord> records) : PackedContacts(std::vector<ContactRecord>(records)) {}

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // Records it holds room for: adding up to that many moves nothing.
    std::size_t capacity() const { return records_.capacity(); }

    // A contact read from a reply: the value sent for each field ("" for a missing one).
    void add(const ContactValues& sent);
    // A record already cleaned.
    void add(const ContactRecord& record);

    // The record at `position`, the fields nobody shows cleaned now.
    ContactRecord operator[](std::size_t position) const;
    Text text(std::size_t position, ContactField field) const;
    // A field that is kept cleaned (not one `cleanedWhenRead` names), without a copy;
    // valid until the list changes.
    std::string_view shownText(std::size_t position, ContactField field) const {
        return sliceText(records_[position].texts[static_cast<std::size_t>(field)]);
    }
    void setText(std::size_t position, ContactField field, std::string_view text);
    int zombieState(std::size_t position) const { return records_[position].zombieState; }
    void setZombieState(std::size_t position, int state) { records_[position].zombieState = state; }

    // Puts the record at `order[i]` at position i; `order` is a permutation of the
    // positions, or a selection of them, which drops the others.
    void reorder(const std::vector<std::uint32_t>& order);
    // Room for that many more records and bytes of text, so that adding them moves nothing;
    // the room grows by half at least, so a list read page by page is moved only a few times.
    void reserveMore(std::size_t records, std::size_t textBytes);
    // Gives back the room left over, when it is worth a copy of the list.
    void shrinkToFit();


    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ContactRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ContactRecord;

        Iterator(const PackedContacts* list, std::size_t position) : list_(list), position_(position) {}
        ContactRecord operator*() const { return (*list_)[position_]; }
        Iterator& operator++() {
            ++position_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return position_ == other.position_; }

    private:
        const PackedContacts* list_;
        std::size_t position_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, records_.size()}; }

private:
    struct Slice {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Record {
        std::array<Slice, kContactFieldCount> texts;
        Slice nickNameWithEmoji;  // empty for most: names without emoji
        std::int32_t memberCount = 0;
        std::int16_t zombieState = 0;
        std::uint16_t asSent = 0;  // a bit per field still as the service sent it
    };

    // Appends what `write` adds to the arena as one slice.
    template <class Write>
    Slice appendSlice(Write&& write);
    std::string_view sliceText(Slice slice) const { return {arena_.data() + slice.offset, slice.length}; }

    std::string arena_;
    std::vector<Record> records_;
};

}  // namespace velmo
