#include "http/strict_json.h"

#include "http/gb18030_codec.h"

namespace velmo {

bool prepareStrictJson(std::string& utf8, simdjson::dom::parser& validator) {
    utf8.reserve(utf8.size() + kJsonPadding);
    const auto error = validator.parse(paddedJson(utf8)).error();
    // U+FFFD changes no ASCII byte, so a reply whose only fault is a stray byte is the one parsed again.
    if (error != simdjson::UTF8_ERROR) return error == simdjson::SUCCESS;
    utf8 = replaceInvalidUtf8(utf8);
    utf8.reserve(utf8.size() + kJsonPadding);
    return validator.parse(paddedJson(utf8)).error() == simdjson::SUCCESS;
}

}  // namespace velmo
