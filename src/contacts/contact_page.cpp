#include "contacts/contact_page.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstring>

#include "core/contact_fields.h"
#include "text/gb18030_codec.h"
#include "text/json_tokens.h"

namespace velmo {

struct ContactPageReader::Parsers {
    JsonTokens tokens;
    std::string scratch;  // room for names that hold escapes
};

namespace {

using Token = JsonTokens::Token;

// The members a contact object is read for: a record's fields, then AttrStatus.
constexpr std::size_t kAttrStatus = kContactFieldCount;
constexpr std::size_t kWantedCount = kContactFieldCount + 1;
constexpr std::size_t kUnwanted = kWantedCount;

std::size_t wantedNamed(std::string_view name) {
    if (const auto field = contactFieldNamed(name)) return static_cast<std::size_t>(*field);
    return name == "AttrStatus" ? kAttrStatus : kUnwanted;
}

// The JSON text of a scalar; "" for an object or array.
std::string_view scalarOrEmpty(const JsonTokens& tokens, Token value) {
    return tokens.isContainer(value) ? std::string_view() : tokens.scalarText(value);
}

// Whether `url` names webwxgetheadimg. The search goes by its 'h', a letter a head
// image's URL seldom holds (a friend's webwxgeticon URL has none), not by its 'w'.
bool holdsGroupImage(std::string_view url) {
    static constexpr std::string_view kGroupImage = "webwxgetheadimg";
    static constexpr std::size_t kPivot = kGroupImage.find('h');
    for (std::size_t from = kPivot; from < url.size();) {
        const auto* found = static_cast<const char*>(std::memchr(url.data() + from, 'h', url.size() - from));
        if (found == nullptr) return false;
        const auto at = static_cast<std::size_t>(found - url.data());
        if (url.substr(at - kPivot, kGroupImage.size()) == kGroupImage) return true;
        from = at + 1;
    }
    return false;
}

// One member of MemberList, as the generic reading of the reply took it: the
// first member of each name decides whether it is a friend or a group chat, and
// the first with a scalar value gives each field of its record.
class MemberFields {
public:
    // Reads the contact object at `object`; gives the token past it.
    Token read(const JsonTokens& tokens, Token object, std::string& scratch) {
        return tokens.forEachMember(object, [&](Token nameToken, Token value) {
            const std::size_t wanted = wantedNamed(tokens.name(nameToken, scratch));
            if (wanted != kUnwanted) take(wanted, !tokens.isContainer(value), scalarOrEmpty(tokens, value));
            return tokens.after(value);
        });
    }

    // A friend: AttrStatus has two characters or more without its quotes.
    bool isFriend() const {
        std::size_t characters = attrStatus_.size();
        for (const char c : attrStatus_) characters -= c == '"' ? 1 : 0;
        return characters > 1;
    }

    // A group chat: its head image comes from webwxgetheadimg, as the image's URL reads in
    // the program's code page. Found in UTF-8, the name's ASCII bytes are there in GB18030
    // too; only a URL that is not ASCII can hold them in GB18030 alone.
    bool isGroup() const {
        return holdsGroupImage(headImage_) || (!isAscii(headImage_) && holdsGroupImage(utf8ToGb18030(headImage_)));
    }

    const ContactValues& values() const { return values_; }

private:
    void take(std::size_t wanted, bool scalar, std::string_view text) {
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

// Reads the members, whether MemberList holds them as an array or as an object's values;
// gives the token past the list.
Token readMembers(const JsonTokens& tokens, Token list, ContactPage& page, std::string& scratch) {
    const auto add = [&](Token member) {
        if (tokens.opening(member) != '{') return tokens.after(member);  // not a contact
        MemberFields fields;
        const Token next = fields.read(tokens, member, scratch);
        if (fields.isGroup()) page.groups.push_back(cleanContactRecord(fields.values()));
        if (fields.isFriend()) page.friends.add(fields.values());
        return next;
    };
    switch (tokens.opening(list)) {
        case '[': return tokens.forEachElement(list, add);
        case '{': return tokens.forEachMember(list, [&](Token, Token member) { return add(member); });
        default: return tokens.after(list);
    }
}

// BaseResponse's first Ret that is a scalar.
void readRet(const JsonTokens& tokens, Token response, std::string& ret, std::string& scratch) {
    if (tokens.opening(response) != '{') return;
    bool found = false;
    tokens.forEachMember(response, [&](Token nameToken, Token value) {
        if (!found && !tokens.isContainer(value) && tokens.name(nameToken, scratch) == "Ret") {
            found = true;
            ret = tokens.scalarText(value);
        }
        return tokens.after(value);
    });
}

}  // namespace

ContactPageReader::ContactPageReader() : parsers_(std::make_unique<Parsers>()) {}
ContactPageReader::~ContactPageReader() = default;

bool ContactPageReader::read(std::string& utf8Reply, ContactPage& page) {
    page.seq.clear();
    page.ret.clear();
    JsonTokens& tokens = parsers_->tokens;
    std::string& scratch = parsers_->scratch;
    if (!tokens.parse(utf8Reply)) return false;
    // A reply that is one scalar, or an array, is JSON but holds no list.
    if (tokens.opening(0) != '{') return true;
    bool membersRead = false;
    bool seqRead = false;
    bool retRead = false;
    // Room for the list before it is read, so that it is written once: the service
    // names the member count first; a member of its takes some 700 bytes, of which a
    // record keeps about 200. Either figure is only a guess of the room to take.
    std::uint64_t memberCount = utf8Reply.size() / 512;
    tokens.forEachMember(0, [&](Token nameToken, Token value) {
        const std::string_view name = tokens.name(nameToken, scratch);
        // The first member of each name counts.
        if (name == "MemberList" && !membersRead) {
            membersRead = true;
            page.friends.reserveMore(memberCount, utf8Reply.size() * 3 / 10);
            return readMembers(tokens, value, page, scratch);
        }
        if (name == "BaseResponse" && !retRead) {
            retRead = true;
            readRet(tokens, value, page.ret, scratch);
        } else if (name == "MemberCount" && !membersRead && !tokens.isContainer(value)) {
            const std::string_view text = tokens.scalarText(value);
            std::uint64_t named = 0;
            if (std::from_chars(text.data(), text.data() + text.size(), named).ec == std::errc()) {
                memberCount = std::min<std::uint64_t>(named, utf8Reply.size() / 16);
            }
        } else if (name == "Seq" && !seqRead) {
            seqRead = true;
            if (!tokens.isContainer(value)) {
                const std::string_view text = tokens.scalarText(value);
                page.seq = isAscii(text) ? Text(text) : utf8ToGb18030(text);
            }
        }
        return tokens.after(value);
    });
    return true;
}

ContactPage readContactPage(std::string_view utf8Reply) {
    std::string reply(utf8Reply);
    ContactPage page;
    ContactPageReader().read(reply, page);
    return page;
}

}  // namespace velmo
