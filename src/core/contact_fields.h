// The texts of a contact record by name, and how each is cleaned from what the
// service sent: quotes dropped, emoji markup as "*", the sex code as its text,
// UTF-8 as the program's code page; escapes stay as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/contact_record.h"

namespace velmo {

enum class ContactField : std::uint8_t {
    userName,
    nickName,
    headImgUrl,
    alias,
    sex,
    province,
    city,
    signature,
    remarkName,
    pyInitial,
    remarkPyInitial,
    encryChatRoomId,
};
inline constexpr std::size_t kContactFieldCount = 12;

Text& fieldOf(ContactRecord& record, ContactField field);
const Text& fieldOf(const ContactRecord& record, ContactField field);

// The names of the members of a contact object that give the fields, in the fields' order.
inline constexpr std::array<std::string_view, kContactFieldCount> kContactFieldNames = {
    "UserName", "NickName", "HeadImgUrl", "Alias", "Sex", "Province", "City", "Signature", "RemarkName", "PYInitial",
    "RemarkPYInitial", "EncryChatRoomId"};
// The field a member of a contact object names, if a record keeps it.
[[gnu::always_inline]] inline std::optional<ContactField> contactFieldNamed(std::string_view key) {
    // A contact object has some thirty members, read for every friend: most are told
    // apart by their length and first letter, and each compare is of a known length.
    const auto either = [key](ContactField field) -> std::optional<ContactField> {
        if (key == kContactFieldNames[static_cast<std::size_t>(field)]) return field;
        return std::nullopt;
    };
    switch (key.size()) {
        case 3: return either(ContactField::sex);
        case 4: return either(ContactField::city);
        case 5: return either(ContactField::alias);
        case 8:
            switch (key.front()) {
                case 'U': return either(ContactField::userName);
                case 'N': return either(ContactField::nickName);
                case 'P': return either(ContactField::province);
                default: return std::nullopt;
            }
        case 9: return key.front() == 'S' ? either(ContactField::signature) : either(ContactField::pyInitial);
        case 10: return key.front() == 'H' ? either(ContactField::headImgUrl) : either(ContactField::remarkName);
        case 15: return key.front() == 'R' ? either(ContactField::remarkPyInitial) : either(ContactField::encryChatRoomId);
        default: return std::nullopt;
    }
}

// Fields nobody shows (head image URL, alias, province, city, signature): a list keeps
// them as the service sent them and cleans them when they are read.
constexpr bool cleanedWhenRead(ContactField field) {
    return field == ContactField::headImgUrl || field == ContactField::alias || field == ContactField::province ||
           field == ContactField::city || field == ContactField::signature;
}

// A field's value as the service sent it, in UTF-8: a string's text between its
// quotes with its escapes, or another scalar's text ("0", "null"); from its JSON token.
inline std::string_view sentValue(std::string_view scalarToken) {
    const bool quoted = scalarToken.size() >= 2 && scalarToken.front() == '"';
    return quoted ? scalarToken.substr(1, scalarToken.size() - 2) : scalarToken;
}
// Appends the field's text as a record keeps it.
void appendContactText(std::string& out, ContactField field, std::string_view sent);
Text contactText(ContactField field, std::string_view sent);
// A nickname as sent, cleaned as the record keeps it but with its emoji as characters; "" for one without emoji.
Text nickNameWithEmoji(std::string_view sent);

// A freshly read record, from the values sent for each field ("" for a missing one), cleaned.
using ContactValues = std::array<std::string_view, kContactFieldCount>;
ContactRecord cleanContactRecord(const ContactValues& sent);

}  // namespace velmo
