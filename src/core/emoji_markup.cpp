#include "core/emoji_markup.h"

#include "text/gb18030_codec.h"
#include "text/text_patterns.h"

namespace velmo {

std::string& replaceEmojiMarkup(std::string& text) {
    // <span class=\"emoji emoji1f604\"></span>, the closing slash possibly escaped.
    static const TextPattern emoji(R"(<span class=\\"emoji emoji.{3,6}\\"><.{0,2}span>)");
    if (text.find("<span") == std::string::npos) return text;  // most names hold no markup
    emoji.replaceMatches(text, "*");
    return text;
}

namespace {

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

std::string emojiAsCharacters(std::string_view utf8) {
    static constexpr std::string_view open = R"(<span class=\"emoji emoji)";
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0;;) {
        const std::size_t start = utf8.find(open, at);
        if (start == std::string_view::npos) {
            out += utf8.substr(at);
            return out;
        }
        out += utf8.substr(at, start - at);
        const std::size_t codeStart = start + open.size();
        const std::size_t codeEnd = utf8.find('\\', codeStart);
        std::size_t end = std::string_view::npos;
        if (codeEnd != std::string_view::npos) {
            for (const std::string_view close : {std::string_view(R"(\"></span>)"), std::string_view(R"(\"><\/span>)")}) {
                if (utf8.substr(codeEnd, close.size()) == close) end = codeEnd + close.size();
            }
        }
        if (end == std::string_view::npos) {  // not an element after all: kept as it stands
            out += open;
            at = codeStart;
            continue;
        }
        const char32_t c = characterOf(utf8.substr(codeStart, codeEnd - codeStart));
        if (c == 0) {
            out += '*';
        } else {
            appendUtf8(out, c);
        }
        at = end;
    }
}

}  // namespace velmo
