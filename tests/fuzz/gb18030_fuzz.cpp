// The GB18030 converters on any bytes. Valid UTF-8 survives the trip to the
// program's code page and back unchanged, by every route the program takes;
// whatever the input, what comes out as UTF-8 is valid UTF-8, and the two
// lenient routes (U+FFFD for each stray byte) agree.
#include <simdjson.h>

#include "fuzz/fuzz_check.h"
#include "text/code_pages.h"
#include "text/gb18030_codec.h"

namespace velmo {
namespace {

using fuzz::check;

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

bool validUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

void checkRoundTrips(std::string_view utf8) {
    check(replaceInvalidUtf8(utf8) == utf8, "replacing invalid UTF-8 changed valid UTF-8");
    check(gb18030ToUtf8(utf8ToGb18030(utf8)) == utf8, "UTF-8 -> GB18030 -> UTF-8 changed the text");
    check(toUtf8(fromUtf8(utf8)) == utf8, "fromUtf8 then toUtf8 changed the text");
    check(convertEncoding(convertEncoding(utf8, "UTF-8", "GBK"), "GB2312", "UTF-8") == utf8,
          "convertEncoding there and back changed the text");
    // utf8ToGbk keeps a text up to its first zero byte.
    check(gbkToUtf8(utf8ToGbk(utf8)) == utf8.substr(0, utf8.find('\0')), "utf8ToGbk then gbkToUtf8 changed the text");
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmo;
    const std::string_view bytes = fuzz::bytesOf(data, size);
    if (validUtf8(bytes)) checkRoundTrips(bytes);
    fuzz::check(validUtf8(gb18030ToUtf8(bytes, kUtf8Replacement)), "GB18030 -> UTF-8 gave invalid UTF-8");
    fuzz::check(validUtf8(gb18030ToUtf8(bytes)), "GB18030 -> UTF-8 without a replacement gave invalid UTF-8");
    const std::string mended = replaceInvalidUtf8(bytes);
    fuzz::check(validUtf8(mended), "replacing invalid UTF-8 left invalid UTF-8");
    fuzz::check(gbkToUtf8(utf8ToGbk(bytes)) == mended.substr(0, mended.find('\0')),
                "utf8ToGbk and replaceInvalidUtf8 replace stray bytes differently");
    return 0;
}
