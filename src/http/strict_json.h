// A reply is read as JSON only when all of it is valid JSON: complete, nested
// no deeper than 1,024, with valid literals, numbers and escapes and nothing
// after the root, as simdjson's DOM parser finds it. Its on-demand front end
// checks only what it visits, so a walk visits every value with the checks
// below: one pass, no tape of the whole reply. The reply is read where it
// lies, in a string with room for the parser's padding after its last byte.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

namespace velmo {

// The room a reply needs after its last byte to be parsed where it lies.
inline constexpr std::size_t kJsonPadding = simdjson::SIMDJSON_PADDING;
// The deepest a value may lie, the root lying at 1.
inline constexpr std::size_t kMaxJsonDepth = simdjson::DEFAULT_MAX_DEPTH;

// Starts a walk of `utf8`, made ready for the parser where it lies: each byte
// that begins no character becomes U+FFFD (one stray byte must not cost the
// whole reply) and the padding's room follows the last byte.
simdjson::simdjson_result<simdjson::ondemand::document> startStrictWalk(simdjson::ondemand::parser& parser,
                                                                       std::string& utf8);
// Reads all of `value`, lying at `depth`, and consumes it: true when it is valid JSON.
bool isStrictValue(simdjson::ondemand::value& value, std::size_t depth);
// A member's name, unescaped when it holds an escape; false when one is invalid.
bool readStrictName(simdjson::ondemand::field& field, std::string_view& name);
// A scalar's JSON text as it stands, before it is read (the token may carry the
// whitespace after it, which is left out); false for an object or array.
bool scalarText(simdjson::ondemand::value& value, std::string_view& text);
// Nothing but whitespace follows the root, once it has been read.
bool endsAfterRoot(simdjson::ondemand::document& document);
// A reply that is one scalar (the on-demand front end gives it no value), walked
// as `document` from `reply` as startStrictWalk left it: gives the scalar's text;
// true when the reply is valid with nothing after the scalar.
bool readStrictScalarDocument(simdjson::ondemand::document& document, std::string_view reply, std::string_view& text);

}  // namespace velmo
