/*
 * Cleans values taken from reply JSON by dropping their quotes, and turns sex codes into the words
 * the lists show.
 */
#include "core/reply_values.h"

#include <algorithm>

#include "text/code_pages.h"

namespace velmo {

Text stripQuotes(std::string_view text) {
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return Text(text);
}

Text removeQuotes(std::string_view text) {
    Text unquoted(text);
    std::erase(unquoted, '"');
    return unquoted;
}

const Text& sexText(std::string_view sexCode) {
    static const Text male = fromUtf8("男");
    static const Text female = fromUtf8("女");
    static const Text unknown = fromUtf8("未知");
    // "1" and "2" must match exactly, so a still-quoted "\"1\"" or "" gives 未知. The references
    // point to Texts built once, on the first call.
    return sexCode == "1" ? male : sexCode == "2" ? female : unknown;
}

}  // namespace velmo
