#include "core/emoji_markup.h"

#include "http/text_patterns.h"

namespace velmo {

std::string& replaceEmojiMarkup(std::string& text) {
    // <span class=\"emoji emoji1f604\"></span>, the closing slash possibly escaped.
    static const TextPattern emoji(R"(<span class=\\"emoji emoji.{3,6}\\"><.{0,2}span>)");
    if (text.find("<span") == std::string::npos) return text;  // most names hold no markup
    emoji.replaceMatches(text, "*");
    return text;
}

}  // namespace velmo
