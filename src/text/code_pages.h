// Conversions between the service's UTF-8 and the program's code page.
// "GB2312" and "GBK" are handled as GB18030, their superset, so no character
// of a friend's name is lost to a narrower table.
#pragma once

#include <string>
#include <string_view>

#include "text/text_ops.h"

namespace velmo {

// Converts between two named encodings ("UTF-8", "GB18030", "GB2312", "GBK").
// Input bytes that are not valid in `fromName` are skipped; an unknown name gives "".
Bytes convertEncoding(std::string_view bytes, std::string_view fromName, std::string_view toName);

// UTF-8 to GB18030 the way the platform converter does it: invalid input
// becomes U+FFFD instead of vanishing.
Text utf8ToGbk(std::string_view text);
std::string gbkToUtf8(std::string_view text);


// A text file's content as the program's text. The file is read as UTF-8 when
// it begins with UTF-8's byte-order mark (which is dropped), or when it holds a
// byte above 0x7F and all of it is valid UTF-8; otherwise it is taken to be in
// the program's code page already, as the files the program writes are.
Text fileTextToGbk(std::string_view bytes);

// For the program's own literals, which the source holds in UTF-8.
Text fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view text);

}  // namespace velmo
