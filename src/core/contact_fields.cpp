#include "core/contact_fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/emoji_markup.h"
#include "core/reply_values.h"
#include "text/gb18030_codec.h"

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

namespace {

// What a text holds that cleaning looks for, found in one pass of eight bytes at a time.
struct TextMarks {
    bool beyondAscii = false;
    bool quote = false;
    bool angleBracket = false;
    bool backslash = false;
    bool any() const { return beyondAscii || quote || angleBracket || backslash; }
};

TextMarks marksOf(std::string_view text) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = kOnes << 7;
    // Nonzero when any byte of `bytes` is zero; exact, as only whether one is matters.
    const auto anyZeroByte = [](std::uint64_t bytes) { return (bytes - kOnes) & ~bytes & kHighBits; };
    std::uint64_t high = 0;
    std::uint64_t quotes = 0;
    std::uint64_t brackets = 0;
    std::uint64_t backslashes = 0;
    const auto mark = [&](std::uint64_t bytes) {
        high |= bytes & kHighBits;
        quotes |= anyZeroByte(bytes ^ (kOnes * '"'));
        brackets |= anyZeroByte(bytes ^ (kOnes * '<'));
        backslashes |= anyZeroByte(bytes ^ (kOnes * '\\'));
    };
    const auto word = [&text](std::size_t at) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text.data() + at, 8);
        return bytes;
    };
    if (text.size() >= 8) {
        for (std::size_t at = 0; at + 8 <= text.size(); at += 8) mark(word(at));
        // The last word may overlap the one before: a byte seen twice marks the same.
        if (text.size() % 8 != 0) mark(word(text.size() - 8));
    } else {
        std::uint64_t bytes = kOnes * ' ';  // spaces mark nothing
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes = (bytes & ~(std::uint64_t{0xFF} << (8 * i))) |
                    std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        }
        mark(bytes);
    }
    return {high != 0, quotes != 0, brackets != 0, backslashes != 0};
}

}  // namespace

void appendContactText(std::string& out, ContactField field, std::string_view sent) {
    const TextMarks marks = marksOf(sent);
    if (field == ContactField::sex) {
        out += sexText(marks.quote ? std::string_view(removeQuotes(sent)) : sent);
        return;
    }
    // Most texts are plain ASCII with nothing to clean.
    if (!marks.any()) {
        out += sent;
        return;
    }
    const std::size_t start = out.size();
    // Characters a GB18030 text cannot hold are dropped, as the program's code page converter does.
    // Markup and quotes are ASCII and can be found in either encoding; the markup's
    // pattern counts bytes, so it is replaced in GB18030 like every other text.
    if (carriesEmoji(field) && marks.angleBracket && sent.find("<span") != std::string_view::npos) {
        std::string text = utf8ToGb18030(sent);
        replaceEmojiMarkup(text);
        out += text;
    } else if (!marks.beyondAscii) {
        out += sent;
    } else {
        appendUtf8AsGb18030(out, sent);
    }
    if (field == ContactField::headImgUrl) {
        // The URL's quotes were only those around it; its escaped slashes become plain.
        out.replace(start, std::string::npos, replaceAll(std::string_view(out).substr(start), "\\/", "/"));
    } else if (marks.quote) {
        eraseQuotesFrom(out, start);
    }
}

Text contactText(ContactField field, std::string_view sent) {
    Text text;
    appendContactText(text, field, sent);
    return text;
}

Text nickNameWithEmoji(std::string_view sent) {
    if (sent.find("<span") == std::string_view::npos) return {};
    Text text = utf8ToGb18030(emojiAsCharacters(sent));
    eraseQuotesFrom(text, 0);
    return text;
}

ContactRecord cleanContactRecord(const ContactValues& sent) {
    ContactRecord record;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        const auto field = static_cast<ContactField>(i);
        fieldOf(record, field) = contactText(field, sent[i]);
    }
    record.nickNameWithEmoji = nickNameWithEmoji(sent[static_cast<std::size_t>(ContactField::nickName)]);
    return record;
}

}  // namespace velmo
