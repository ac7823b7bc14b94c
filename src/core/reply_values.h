// How the values read from the service's JSON replies are cleaned: members
// come as raw JSON text, quotes included, and each caller drops them its way.
#pragma once

#include <string_view>

#include "text/text_ops.h"

namespace velmo {

// Removes one double quote at the start, then one at the end.
Text stripQuotes(std::string_view text);
// Removes every double quote.
Text removeQuotes(std::string_view text);
// "男" for 1, "女" for 2, "未知" otherwise.
const Text& sexText(std::string_view sexCode);

}  // namespace velmo
