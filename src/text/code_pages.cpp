/*
 * Maps encoding names onto two encodings and sends every conversion through the GB18030 codec.
 * Names must match whole, without regard to case, and GB18030, GBK, GB2312 and CP936 all select
 * GB18030. Only utf8ToGbk passes a replacement, so malformed UTF-8 there becomes the GB18030 code
 * of U+FFFD; the other conversions drop bytes they cannot read. fileTextToGbk decides from the
 * byte-order mark and UTF-8 validity whether file bytes need converting.
 */
#include "text/code_pages.h"

#include <simdjson.h>

#include <optional>

#include "text/gb18030_codec.h"

namespace velmo {
namespace {

enum class Encoding { utf8, gb18030 };

bool sameName(std::string_view name, std::string_view known) {
    // The size test keeps a longer name such as "UTF-8X" from passing as "UTF-8" on a prefix
    // match.
    return name.size() == known.size() && startsWithNoCase(name, known);
}

std::optional<Encoding> encodingNamed(std::string_view name) {
    if (sameName(name, "UTF-8") || sameName(name, "UTF8")) return Encoding::utf8;
    for (const std::string_view gb : {"GB18030", "GBK", "GB2312", "CP936"}) {
        if (sameName(name, gb)) return Encoding::gb18030;
    }
    return std::nullopt;
}

constexpr std::string_view kGbReplacementCharacter = "\x84\x31\xA4\x37";  // U+FFFD

}  // namespace

Bytes convertEncoding(std::string_view bytes, std::string_view fromName, std::string_view toName) {
    const auto from = encodingNamed(fromName);
    const auto to = encodingNamed(toName);
    if (!from || !to) return {};
    // The same encoding on both sides copies the bytes unchanged, with no validation.
    if (*from == *to) return Bytes(bytes);
    return *from == Encoding::utf8 ? utf8ToGb18030(bytes) : gb18030ToUtf8(bytes);
}

Text utf8ToGbk(std::string_view text) { return textFromBytes(utf8ToGb18030(text, kGbReplacementCharacter)); }

std::string gbkToUtf8(std::string_view text) { return gb18030ToUtf8(text); }

Text fileTextToGbk(std::string_view bytes) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(byteOrderMark)) return utf8ToGbk(bytes.substr(byteOrderMark.size()));
    // Pure ASCII reads the same in both encodings, so it skips the UTF-8 check and the conversion.
    return !isAscii(bytes) && simdjson::validate_utf8(bytes.data(), bytes.size()) ? utf8ToGbk(bytes)
                                                                                  : textFromBytes(bytes);
}

Text fromUtf8(std::string_view utf8) { return utf8ToGb18030(utf8); }

std::string toUtf8(std::string_view text) { return gb18030ToUtf8(text); }

}  // namespace velmo
