// Names from the service carry emoji as HTML markup; the lists show "*" instead.
#pragma once

#include <string>

namespace velmo {

// Replaces every emoji element (as it stands in the JSON text) by "*", in place; returns the result.
std::string& replaceEmojiMarkup(std::string& text);

}  // namespace velmo
