#include "core/emoji_markup.h"

#include "text/gb18030_codec.h"
#include "text/text_patterns.h"

namespace velmo {
namespace {

// <span class=\"emoji emoji1f604\"></span>, as it stands in the JSON text, the closing slash possibly escaped.
constexpr std::string_view kElementStart = R"(<span class=\"emoji emoji)";

const TextPattern& emojiElement() {
    static const TextPattern element(R"(<span class=\\"emoji emoji.{3,6}\\"><.{0,2}span>)");
    return element;
}

// The character a code such as "1f604" names; 0 when it names none.
char32_t characterOf(std::string_view code) {
    if (code.size() < 3 || code.size() > 6) return 0;
    char32_t c = 0;
    for (const char digit : code) {
        const int value = digit >= '0' && digit <= '9'   ? digit - '0'
                          : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                          : digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                         : -1;
        if (value < 0) return 0;
        c = c * 16 + static_cast<char32_t>(value);
    }
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return c > 0x10FFFF || surrogate || c < 0x20 ? 0 : c;
}

}  // namespace

std::string& replaceEmojiMarkup(std::string& text) {
    if (text.find("<span") == std::string::npos) return text;  // most names hold no markup
    emojiElement().replaceMatches(text, "*");
    return text;
}

std::string emojiAsCharacters(std::string_view utf8) {
    std::string text(utf8);
    if (text.find("<span") == std::string::npos) return text;
    emojiElement().replaceMatches(text, [](std::string_view element) {
        const std::string_view code = element.substr(kElementStart.size());
        const char32_t c = characterOf(code.substr(0, code.find('\\')));
        if (c == 0) return std::string("*");
        std::string character;
        appendUtf8(character, c);
        return character;
    });
    return text;
}

}  // namespace velmo
