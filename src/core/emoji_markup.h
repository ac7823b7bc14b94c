// Names from the service carry emoji as HTML markup; the lists show "*" instead.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// Replaces every emoji element (as it stands in the JSON text) by "*", in place; returns the result.
std::string& replaceEmojiMarkup(std::string& text);

// A UTF-8 text (as it stands in the JSON text) with every emoji element replaced by the character it
// stands for, in UTF-8; an element that names no character becomes "*", as in the lists.
std::string emojiAsCharacters(std::string_view utf8);

}  // namespace velmo
