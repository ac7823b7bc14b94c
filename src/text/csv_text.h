// Spreadsheet files (RFC 4180): what spreadsheet programs open without asking.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// Opens a UTF-8 CSV file, so spreadsheet programs read it as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One record ended by CR LF: a cell holding a comma, a quote or a line break is
// quoted, its quotes doubled, so it stays one cell; one that starts with = + - @, a tab or a CR gets a
// leading ' so that no spreadsheet runs it as a formula.
std::string csvRecord(const std::vector<std::string>& cells);

}  // namespace velmo
