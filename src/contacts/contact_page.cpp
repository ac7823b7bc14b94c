#include "contacts/contact_page.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <optional>

#include "core/contact_fields.h"
#include "http/gb18030_codec.h"
#include "http/strict_json.h"

namespace velmo {

namespace ondemand = simdjson::ondemand;

struct ContactPageReader::Parsers {
    simdjson::dom::parser validator;
    ondemand::parser walker;
};

namespace {

// The members a contact object is read for: a record's fields, then AttrStatus.
constexpr std::size_t kAttrStatus = kContactFieldCount;
constexpr std::size_t kWantedCount = kContactFieldCount + 1;
constexpr std::size_t kUnwanted = kWantedCount;

constexpr auto kWantedNames = [] {
    std::array<std::string_view, kWantedCount> names{};
    std::copy(kContactFieldNames.begin(), kContactFieldNames.end(), names.begin());
    names[kAttrStatus] = "AttrStatus";
    return names;
}();

std::size_t wantedNamed(std::string_view name) {
    for (std::size_t wanted = 0; wanted < kWantedCount; ++wanted) {
        if (kWantedNames[wanted] == name) return wanted;
    }
    return kUnwanted;
}

// Which wanted member a member's name is, compared as written (from the byte
// after its opening quote): most names differ from every wanted one at their
// first byte. Nothing when an escape in the name decides it.
std::optional<std::size_t> wantedByRawName(const char* raw) {
    static const auto byFirstByte = [] {
        std::array<std::vector<std::size_t>, 128> table;
        for (std::size_t wanted = 0; wanted < kWantedCount; ++wanted) {
            table[static_cast<unsigned char>(kWantedNames[wanted].front())].push_back(wanted);
        }
        return table;
    }();
    const auto first = static_cast<unsigned char>(raw[0]);
    if (first == '\\') return std::nullopt;
    if (first >= byFirstByte.size()) return kUnwanted;
    for (const std::size_t wanted : byFirstByte[first]) {
        const std::string_view name = kWantedNames[wanted];
        std::size_t i = 1;
        while (i < name.size() && raw[i] == name[i]) ++i;  // a name's closing quote matches no wanted byte
        if (i == name.size() && raw[i] == '"') return wanted;
        if (raw[i] == '\\') return std::nullopt;
    }
    return kUnwanted;
}

// Which wanted member a member is; false on a parse error.
bool wantedMember(ondemand::field& field, std::size_t& wanted) {
    if (const auto byRawName = wantedByRawName(field.key().raw())) {
        wanted = *byRawName;
        return true;
    }
    std::string_view name;
    if (field.unescaped_key().get(name) != simdjson::SUCCESS) return false;
    wanted = wantedNamed(name);
    return true;
}

// A scalar's JSON text; false for objects and arrays.
bool scalarToken(ondemand::value& value, std::string_view& token) {
    ondemand::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) return false;
    if (type == ondemand::json_type::object || type == ondemand::json_type::array) return false;
    token = value.raw_json_token();
    // The token may carry the whitespace that follows it.
    const auto last = token.find_last_not_of(" \t\r\n");
    token = token.substr(0, last + 1);
    return true;
}

// One member of MemberList, as the generic reading of the reply took it: the
// first member of each name decides whether it is a friend or a group chat, and
// the first with a scalar value gives each field of its record.
class MemberFields {
public:
    bool read(ondemand::value& member) {
        ondemand::object object;
        if (member.get_object().get(object) != simdjson::SUCCESS) return true;  // not a contact
        for (auto result : object) {
            // The field is used where it lies: copying simdjson's iterators costs more than the comparisons.
            if (result.error() != simdjson::SUCCESS) return false;
            ondemand::field& field = result.value_unsafe();
            std::size_t wanted = kUnwanted;
            if (!wantedMember(field, wanted)) return false;
            if (wanted != kUnwanted) take(wanted, field.value());
        }
        return true;
    }

    // A friend: AttrStatus has two characters or more without its quotes.
    bool isFriend() const {
        std::size_t characters = attrStatus_.size();
        for (const char c : attrStatus_) characters -= c == '"' ? 1 : 0;
        return characters > 1;
    }

    // A group chat: its head image comes from webwxgetheadimg.
    bool isGroup() const {
        static constexpr std::string_view kGroupImage = "webwxgetheadimg";
        static const std::boyer_moore_horspool_searcher search(kGroupImage.begin(), kGroupImage.end());
        const auto contains = [](std::string_view text) {
            return std::search(text.begin(), text.end(), search) != text.end();
        };
        return isAscii(headImage_) ? contains(headImage_) : contains(utf8ToGb18030(headImage_));
    }

    const ContactValues& values() const { return values_; }

private:
    void take(std::size_t wanted, ondemand::value& value) {
        std::string_view token;
        const bool scalar = scalarToken(value, token);  // an object or array reads as ""
        const bool attrStatus = wanted == kAttrStatus;
        if (attrStatus || wanted == static_cast<std::size_t>(ContactField::headImgUrl)) {
            const std::size_t at = attrStatus ? 0 : 1;
            if (!seen_[at]) (attrStatus ? attrStatus_ : headImage_) = token;
            seen_.set(at);
        }
        if (!attrStatus && scalar && !found_[wanted]) {
            found_.set(wanted);
            values_[wanted] = sentValue(token);
        }
    }

    std::bitset<2> seen_;  // AttrStatus, HeadImgUrl
    std::string_view attrStatus_;
    std::string_view headImage_;
    std::bitset<kContactFieldCount> found_;
    ContactValues values_{};
};

// Reads the members, whether MemberList holds them as an array or as an object's values.
bool readMembers(ondemand::value& list, ContactPage& page) {
    const auto add = [&page](ondemand::value& member) {
        MemberFields fields;
        if (!fields.read(member)) return false;
        const bool isFriend = fields.isFriend();
        const bool isGroup = fields.isGroup();
        if (isGroup) page.groups.push_back(cleanContactRecord(fields.values()));
        if (isFriend) page.friends.add(fields.values());
        return true;
    };
    ondemand::json_type type;
    if (list.type().get(type) != simdjson::SUCCESS) return false;
    if (type == ondemand::json_type::array) {
        ondemand::array members;
        if (list.get_array().get(members) != simdjson::SUCCESS) return false;
        for (auto member : members) {
            if (member.error() != simdjson::SUCCESS || !add(member.value_unsafe())) return false;
        }
    } else if (type == ondemand::json_type::object) {
        ondemand::object members;
        if (list.get_object().get(members) != simdjson::SUCCESS) return false;
        for (auto member : members) {
            if (member.error() != simdjson::SUCCESS || !add(member.value_unsafe().value())) return false;
        }
    }
    return true;
}

}  // namespace

ContactPageReader::ContactPageReader() : parsers_(std::make_unique<Parsers>()) {}
ContactPageReader::~ContactPageReader() = default;

bool ContactPageReader::read(std::string& utf8Reply, ContactPage& page) {
    page.seq.clear();
    ondemand::document document;
    if (!prepareStrictJson(utf8Reply, parsers_->validator) ||
        parsers_->walker.iterate(paddedJson(utf8Reply)).get(document) != simdjson::SUCCESS) {
        return false;
    }
    // A reply that is one scalar reads as no JSON, as for every other reply; an array holds no list.
    ondemand::json_type rootType;
    if (document.type().get(rootType) != simdjson::SUCCESS) return false;
    if (rootType != ondemand::json_type::object) return rootType == ondemand::json_type::array;
    ondemand::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS) return false;
    const auto friendsBefore = page.friends.mark();
    const std::size_t groupsBefore = page.groups.size();
    bool membersRead = false;
    bool seqRead = false;
    bool walked = true;
    // Room for the list before it is read, so that it is written once: the service
    // names the member count first; a member of its takes some 700 bytes, of which a
    // record keeps about 200. Either figure is only a guess of the room to take.
    std::uint64_t memberCount = utf8Reply.size() / 512;
    for (auto result : root) {
        ondemand::field field;
        std::string_view name;
        if (std::move(result).get(field) != simdjson::SUCCESS || field.unescaped_key().get(name) != simdjson::SUCCESS) {
            walked = false;
            break;
        }
        // The first member of each name counts.
        if (name == "MemberCount" && !membersRead) {
            std::uint64_t named = 0;
            if (field.value().get_uint64().get(named) == simdjson::SUCCESS) {
                memberCount = std::min<std::uint64_t>(named, utf8Reply.size() / 16);
            }
        } else if (name == "MemberList" && !membersRead) {
            membersRead = true;
            page.friends.reserveMore(memberCount, utf8Reply.size() * 3 / 10);
            if (!readMembers(field.value(), page)) {
                walked = false;
                break;
            }
        } else if (name == "Seq" && !seqRead) {
            seqRead = true;
            std::string_view token;
            ondemand::value value = field.value();
            if (scalarToken(value, token)) page.seq = isAscii(token) ? Text(token) : utf8ToGb18030(token);
        }
    }
    if (!walked) {
        // The validator passed it, so the walk cannot fail; if it did, the reply counts as not JSON.
        page.friends.rollBack(friendsBefore);
        page.groups.resize(groupsBefore);
        page.seq.clear();
    }
    return walked;
}

ContactPage readContactPage(std::string_view utf8Reply) {
    std::string reply(utf8Reply);
    ContactPage page;
    ContactPageReader().read(reply, page);
    return page;
}

}  // namespace velmo
