#include "http/strict_json.h"

#include <cstring>

#include "http/gb18030_codec.h"

namespace velmo {

namespace ondemand = simdjson::ondemand;

namespace {

simdjson::padded_string_view padded(std::string& utf8) {
    utf8.reserve(utf8.size() + kJsonPadding);
    return simdjson::padded_string_view(utf8, utf8.capacity());
}

// Reads a scalar value whose JSON text begins `token`.
bool readsStrictScalar(ondemand::value& json, std::string_view token) {
    switch (token.front()) {
        case '"': {
            // Each value is consumed, so the walk steps over exactly one token: a value
            // left unread would be skipped by counting brackets, past any fault in it.
            if (std::memchr(token.data(), '\\', token.size()) == nullptr) {
                ondemand::raw_json_string text;
                return json.get_raw_json_string().get(text) == simdjson::SUCCESS;
            }
            std::string_view text;
            return json.get_string().get(text) == simdjson::SUCCESS;
        }
        case 't':
        case 'f': {
            bool literal = false;
            return json.get_bool().get(literal) == simdjson::SUCCESS;
        }
        case 'n': {
            bool isNull = false;
            return json.is_null().get(isNull) == simdjson::SUCCESS && isNull;
        }
        default: {
            ondemand::number number;
            return json.get_number().get(number) == simdjson::SUCCESS;
        }
    }
}

std::string_view withoutTrailingWhitespace(std::string_view token) {
    return token.substr(0, token.find_last_not_of(" \t\r\n") + 1);
}

}  // namespace

simdjson::simdjson_result<ondemand::document> startStrictWalk(ondemand::parser& parser, std::string& utf8) {
    auto document = parser.iterate(padded(utf8));
    // U+FFFD changes no ASCII byte, so a reply whose only fault is a stray byte is the one walked again.
    if (document.error() != simdjson::UTF8_ERROR) return document;
    utf8 = replaceInvalidUtf8(utf8);
    return parser.iterate(padded(utf8));
}

bool isStrictValue(ondemand::value& value, std::size_t depth) {
    // The DOM parser takes empty containers at 1,024 but nothing inside one there.
    if (depth > kMaxJsonDepth) return false;
    const std::string_view token = value.raw_json_token();
    switch (token.front()) {
        case '{': {
            ondemand::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS) return false;
            for (auto member : object) {
                std::string_view name;
                if (member.error() != simdjson::SUCCESS || !readStrictName(member.value_unsafe(), name) ||
                    !isStrictValue(member.value_unsafe().value(), depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case '[': {
            ondemand::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) return false;
            for (auto element : array) {
                if (element.error() != simdjson::SUCCESS || !isStrictValue(element.value_unsafe(), depth + 1)) return false;
            }
            return true;
        }
        default: return readsStrictScalar(value, token);
    }
}

bool readStrictName(ondemand::field& field, std::string_view& name) {
    const char* const start = field.key().raw();
    const char* end = start;
    while (*end != '"' && *end != '\\') ++end;  // the parser found the quote that ends the name
    if (*end == '"') {
        name = std::string_view(start, static_cast<std::size_t>(end - start));
        return true;
    }
    return field.unescaped_key().get(name) == simdjson::SUCCESS;
}

bool scalarText(ondemand::value& value, std::string_view& text) {
    const std::string_view token = value.raw_json_token();
    if (token.front() == '{' || token.front() == '[') return false;
    text = withoutTrailingWhitespace(token);
    return true;
}

bool endsAfterRoot(ondemand::document& document) {
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

bool readStrictScalarDocument(ondemand::document& document, std::string_view reply, std::string_view& text) {
    std::string_view token;
    if (document.raw_json_token().get(token) != simdjson::SUCCESS || token.empty()) return false;
    text = withoutTrailingWhitespace(token);
    // At the root the on-demand front end misjudges atoms: it reads "falsef" as
    // false, and refuses "false" followed by a long run of blanks. A reply that is
    // one scalar is rare and short, so the DOM parser judges it whole.
    simdjson::dom::parser validator;
    simdjson::dom::element root;
    return validator.parse(reply.data(), reply.size()).get(root) == simdjson::SUCCESS;
}

}  // namespace velmo
