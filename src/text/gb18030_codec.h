// UTF-8 <-> GB18030 at memory speed. Replies are megabytes of mostly ASCII
// JSON, converted on every request; a table lookup per character (and a
// straight copy of ASCII runs) keeps that far below the cost of the parse.
// The tables come from the system's converter when Velmo is built (gb18030_tables.h).
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// Invalid input: `replacement` (already in the target encoding) stands for
// each byte that begins no valid character.
std::string utf8ToGb18030(std::string_view utf8, std::string_view replacement = {});
// The same, appended to `out`.
void appendUtf8AsGb18030(std::string& out, std::string_view utf8, std::string_view replacement = {});
std::string gb18030ToUtf8(std::string_view gb, std::string_view replacement = {});

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// `utf8` with each byte that begins no valid character replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view utf8);

}  // namespace velmo
