#include "contacts/contact_page.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <functional>

#include "core/contact_fields.h"
#include "http/gb18030_codec.h"
#include "http/strict_json.h"

namespace velmo {

namespace ondemand = simdjson::ondemand;

struct ContactPageReader::Parsers {
    ondemand::parser walker;
};

namespace {

// Where values lie: the reply's root at 1, its members at 2, MemberList's elements at 3.
constexpr std::size_t kRootDepth = 1;
constexpr std::size_t kMemberDepth = 3;

// The members a contact object is read for: a record's fields, then AttrStatus.
constexpr std::size_t kAttrStatus = kContactFieldCount;
constexpr std::size_t kWantedCount = kContactFieldCount + 1;
constexpr std::size_t kUnwanted = kWantedCount;

std::size_t wantedNamed(std::string_view name) {
    if (const auto field = contactFieldNamed(name)) return static_cast<std::size_t>(*field);
    return name == "AttrStatus" ? kAttrStatus : kUnwanted;
}

// One member of MemberList, as the generic reading of the reply took it: the
// first member of each name decides whether it is a friend or a group chat, and
// the first with a scalar value gives each field of its record. Every value is
// read to the end, so that the walk refuses what is not JSON.
class MemberFields {
public:
    bool read(ondemand::value& member, std::size_t depth) {
        if (raw(member).front() != '{') return isStrictValue(member, depth);  // not a contact
        if (depth > kMaxJsonDepth) return false;
        ondemand::object object;
        if (member.get_object().get(object) != simdjson::SUCCESS) return false;
        for (auto result : object) {
            // The field is used where it lies: copying simdjson's iterators costs more than the comparisons.
            if (result.error() != simdjson::SUCCESS) return false;
            ondemand::field& field = result.value_unsafe();
            std::string_view name;
            if (!readStrictName(field, name)) return false;
            const std::size_t wanted = wantedNamed(name);
            if (wanted != kUnwanted) take(wanted, field.value());
            if (!isStrictValue(field.value(), depth + 1)) return false;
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
    static std::string_view raw(ondemand::value& value) { return value.raw_json_token(); }

    // Takes the value's text before it is read; an object or array reads as "".
    void take(std::size_t wanted, ondemand::value& value) {
        std::string_view text;
        const bool scalar = scalarText(value, text);
        const bool attrStatus = wanted == kAttrStatus;
        if (attrStatus || wanted == static_cast<std::size_t>(ContactField::headImgUrl)) {
            const std::size_t at = attrStatus ? 0 : 1;
            if (!seen_[at]) (attrStatus ? attrStatus_ : headImage_) = text;
            seen_.set(at);
        }
        if (!attrStatus && scalar && !found_[wanted]) {
            found_.set(wanted);
            values_[wanted] = sentValue(text);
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
        if (!fields.read(member, kMemberDepth)) return false;
        const bool isFriend = fields.isFriend();
        const bool isGroup = fields.isGroup();
        if (isGroup) page.groups.push_back(cleanContactRecord(fields.values()));
        if (isFriend) page.friends.add(fields.values());
        return true;
    };
    const char opening = list.raw_json_token().front();
    if (opening == '[') {
        ondemand::array members;
        if (list.get_array().get(members) != simdjson::SUCCESS) return false;
        for (auto member : members) {
            if (member.error() != simdjson::SUCCESS || !add(member.value_unsafe())) return false;
        }
        return true;
    }
    if (opening == '{') {
        ondemand::object members;
        if (list.get_object().get(members) != simdjson::SUCCESS) return false;
        for (auto member : members) {
            std::string_view name;
            if (member.error() != simdjson::SUCCESS || !readStrictName(member.value_unsafe(), name) ||
                !add(member.value_unsafe().value())) {
                return false;
            }
        }
        return true;
    }
    return isStrictValue(list, kRootDepth + 1);
}

// BaseResponse's first Ret, when it is a scalar; every value is read to the end.
bool readRet(ondemand::value& response, std::string& ret) {
    if (response.raw_json_token().front() != '{') return isStrictValue(response, kRootDepth + 1);
    ondemand::object object;
    if (response.get_object().get(object) != simdjson::SUCCESS) return false;
    bool found = false;
    for (auto result : object) {
        std::string_view name;
        if (result.error() != simdjson::SUCCESS || !readStrictName(result.value_unsafe(), name)) return false;
        ondemand::value& value = result.value_unsafe().value();
        std::string_view text;
        if (name == "Ret" && !found && scalarText(value, text)) {
            found = true;
            ret = text;
        }
        if (!isStrictValue(value, kRootDepth + 2)) return false;
    }
    return true;
}

}  // namespace

ContactPageReader::ContactPageReader() : parsers_(std::make_unique<Parsers>()) {}
ContactPageReader::~ContactPageReader() = default;

bool ContactPageReader::read(std::string& utf8Reply, ContactPage& page) {
    page.seq.clear();
    page.ret.clear();
    ondemand::document document;
    if (startStrictWalk(parsers_->walker, utf8Reply).get(document) != simdjson::SUCCESS) return false;
    // A reply that is one scalar, or an array, is JSON but holds no list.
    bool scalar = false;
    if (document.is_scalar().get(scalar) != simdjson::SUCCESS) return false;
    std::string_view scalarReply;
    if (scalar) return readStrictScalarDocument(document, utf8Reply, scalarReply);
    ondemand::value root;
    if (document.get_value().get(root) != simdjson::SUCCESS) return false;
    if (root.raw_json_token().front() != '{') return isStrictValue(root, kRootDepth) && endsAfterRoot(document);
    ondemand::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) return false;
    const auto friendsBefore = page.friends.mark();
    const std::size_t groupsBefore = page.groups.size();
    bool membersRead = false;
    bool seqRead = false;
    bool retRead = false;
    bool walked = true;
    // Room for the list before it is read, so that it is written once: the service
    // names the member count first; a member of its takes some 700 bytes, of which a
    // record keeps about 200. Either figure is only a guess of the room to take.
    std::uint64_t memberCount = utf8Reply.size() / 512;
    for (auto result : object) {
        std::string_view name;
        if (result.error() != simdjson::SUCCESS || !readStrictName(result.value_unsafe(), name)) {
            walked = false;
            break;
        }
        ondemand::value& value = result.value_unsafe().value();
        std::string_view text;
        // The first member of each name counts.
        if (name == "MemberList" && !membersRead) {
            membersRead = true;
            page.friends.reserveMore(memberCount, utf8Reply.size() * 3 / 10);
            walked = readMembers(value, page);
        } else if (name == "BaseResponse" && !retRead) {
            retRead = true;
            walked = readRet(value, page.ret);
        } else {
            if (name == "MemberCount" && !membersRead && scalarText(value, text)) {
                std::uint64_t named = 0;
                if (std::from_chars(text.data(), text.data() + text.size(), named).ec == std::errc()) {
                    memberCount = std::min<std::uint64_t>(named, utf8Reply.size() / 16);
                }
            } else if (name == "Seq" && !seqRead) {
                seqRead = true;
                if (scalarText(value, text)) page.seq = isAscii(text) ? Text(text) : utf8ToGb18030(text);
            }
            walked = isStrictValue(value, kRootDepth + 1);
        }
        if (!walked) break;
    }
    if (walked && endsAfterRoot(document)) return true;
    page.friends.rollBack(friendsBefore);
    page.groups.resize(groupsBefore);
    page.seq.clear();
    page.ret.clear();
    return false;
}

ContactPage readContactPage(std::string_view utf8Reply) {
    std::string reply(utf8Reply);
    ContactPage page;
    ContactPageReader().read(reply, page);
    return page;
}

}  // namespace velmo
