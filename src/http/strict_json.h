// A reply is read as JSON only when all of it is valid JSON. simdjson's
// on-demand front end checks only what it visits (literals, numbers, what
// follows the root and the nesting depth go unchecked), so its DOM parser
// checks the whole reply first; both then read the reply where it lies, in a
// string with room for the parsers' padding after its last byte.
#pragma once

#include <simdjson.h>

#include <string>

namespace velmo {

// The room a reply needs after its last byte to be parsed where it lies.
inline constexpr std::size_t kJsonPadding = simdjson::SIMDJSON_PADDING;

// Makes `utf8` ready for the parsers: each byte that begins no character becomes
// U+FFFD (one stray byte must not cost the whole reply) and the padding's room
// follows the last byte. True when all of it is then complete, valid JSON no
// deeper than simdjson's limit. `validator` may be kept for a series of replies.
bool prepareStrictJson(std::string& utf8, simdjson::dom::parser& validator);

// A reply `prepareStrictJson` accepted, for the on-demand parser.
inline simdjson::padded_string_view paddedJson(const std::string& utf8) {
    return simdjson::padded_string_view(utf8, utf8.capacity());
}

}  // namespace velmo
