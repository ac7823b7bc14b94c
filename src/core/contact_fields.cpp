#include "core/contact_fields.h"

#include <algorithm>

#include "core/emoji_markup.h"
#include "core/reply_values.h"
#include "http/gb18030_codec.h"

namespace velmo {
namespace {

bool carriesEmoji(ContactField field) { return field == ContactField::nickName || field == ContactField::signature; }

void eraseQuotesFrom(std::string& text, std::size_t start) {
    text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '"'), text.end());
}


template <class Record>
auto& fieldIn(Record& record, ContactField field) {
    switch (field) {
        case ContactField::userName: return record.userName;
        case ContactField::nickName: return record.nickName;
        case ContactField::headImgUrl: return record.headImgUrl;
        case ContactField::alias: return record.alias;
        case ContactField::sex: return record.sex;
        case ContactField::province: return record.province;
        case ContactField::city: return record.city;
        case ContactField::signature: return record.signature;
        case ContactField::remarkName: return record.remarkName;
        case ContactField::pyInitial: return record.pyInitial;
        case ContactField::remarkPyInitial: return record.remarkPyInitial;
        case ContactField::encryChatRoomId: break;
    }
    return record.encryChatRoomId;
}

}  // namespace

Text& fieldOf(ContactRecord& record, ContactField field) { return fieldIn(record, field); }
const Text& fieldOf(const ContactRecord& record, ContactField field) { return fieldIn(record, field); }

std::string_view sentValue(std::string_view scalarToken) {
    const bool quoted = scalarToken.size() >= 2 && scalarToken.front() == '"';
    return quoted ? scalarToken.substr(1, scalarToken.size() - 2) : scalarToken;
}

void appendContactText(std::string& out, ContactField field, std::string_view sent) {
    // Most texts are plain ASCII with nothing to clean: one look at each byte settles it.
    const bool plain = std::none_of(sent.begin(), sent.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '<' || c == '\\';
    });
    if (plain && field != ContactField::sex) {
        out += sent;
        return;
    }
    const std::size_t start = out.size();
    const bool quoted = sent.find('"') != std::string_view::npos;
    if (field == ContactField::sex) {
        out += sexText(quoted ? std::string_view(removeQuotes(sent)) : sent);
        return;
    }
    // Characters a GB18030 text cannot hold are dropped, as the program's code page converter does.
    // Markup and quotes are ASCII and can be found in either encoding; the markup's
    // pattern counts bytes, so it is replaced in GB18030 like every other text.
    if (carriesEmoji(field) && sent.find("<span") != std::string_view::npos) {
        std::string text = utf8ToGb18030(sent);
        replaceEmojiMarkup(text);
        out += text;
    } else if (isAscii(sent)) {
        out += sent;
    } else {
        appendUtf8AsGb18030(out, sent);
    }
    if (field == ContactField::headImgUrl) {
        // The URL's quotes were only those around it; its escaped slashes become plain.
        out.replace(start, std::string::npos, replaceAll(std::string_view(out).substr(start), "\\/", "/"));
    } else if (quoted) {
        eraseQuotesFrom(out, start);
    }
}

Text contactText(ContactField field, std::string_view sent) {
    Text text;
    appendContactText(text, field, sent);
    return text;
}

ContactRecord cleanContactRecord(const ContactValues& sent) {
    ContactRecord record;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        const auto field = static_cast<ContactField>(i);
        fieldOf(record, field) = contactText(field, sent[i]);
    }
    return record;
}

}  // namespace velmo
