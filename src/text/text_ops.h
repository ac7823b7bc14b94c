// Byte-string helpers shared by the transport and the protocol code. Texts are
// GB18030 byte strings; only ASCII letters change case, so the trail bytes of
// Chinese characters are never touched.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// A text in the program's code page (GB18030), without zero bytes.
using Text = std::string;
// Any bytes with an explicit length: reply bodies, pictures.
using Bytes = std::string;

// Reply bytes taken as text end at the first zero byte.
Text textFromBytes(std::string_view bytes);

// The text strictly between the first `left` and the next `right` after it; "" when either is missing.
Text textBetween(std::string_view text, std::string_view left, std::string_view right);

// No byte of the text is above 0x7F: it reads the same in UTF-8 and GB18030.
bool isAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);
std::string_view trimSpaces(std::string_view text);
// Without spaces and tabs at both ends.
std::string_view trimBlanks(std::string_view text);
// The decimal number the text starts with ("-12", "180", "30ms" gives 30); 0 when it starts with none.
int leadingNumber(std::string_view text);
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// Splits at every `separator`; an empty text gives one empty piece.
std::vector<std::string_view> splitText(std::string_view text, std::string_view separator);
// The pieces point into the text: a temporary would leave them dangling.
template <class String>
    requires std::same_as<String, std::string>
std::vector<std::string_view> splitText(String&& text, std::string_view separator) = delete;
// The lines of a text file, each without its line end, LF or CR LF: files
// written on Windows and on Linux or macOS read alike. The last line needs no
// line end; an empty text has no lines.
std::vector<std::string_view> splitLines(std::string_view text);
template <class String>
    requires std::same_as<String, std::string>
std::vector<std::string_view> splitLines(String&& text) = delete;

}  // namespace velmo
