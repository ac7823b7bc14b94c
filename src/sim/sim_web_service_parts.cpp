/*
 * Small readers and writers shared by the simulated service: the current Unix time in whole
 * seconds, strict integer parsing, base64 escaping for URLs, cookie lookup and string members of a
 * JSON body.
 */
#include "sim/sim_web_service_parts.h"

#include <charconv>

#include "text/text_ops.h"
#include "sim/sim_json_writer.h"

namespace velmo::simweb {

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The whole text must be one decimal integer that fits in 64 bits: "42" and "-7" parse, while "",
// "4x", "+4" and an overflowing value all give nullopt.
std::optional<std::int64_t> parseNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string percentEncodeBase64(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '+': out += "%2B"; break;
            case '/': out += "%2F"; break;
            case '=': out += "%3D"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> cookieValue(const SimRequest& request, std::string_view name) {
    for (const auto& [header, value] : request.headers) {
        // Header names match in any case, and every Cookie header is searched in order, so the
        // first item with that name wins.
        if (toLowerAscii(header) != "cookie") continue;
        for (const auto item : splitText(value, ";")) {
            const auto trimmed = trimSpaces(item);
            const auto equals = trimmed.find('=');
            if (equals == std::string_view::npos) continue;
            if (trimSpaces(trimmed.substr(0, equals)) == name)
                return std::string(trimSpaces(trimmed.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

std::optional<std::string> bodyText(const JsonReader& body, std::string_view path) {
    const JsonNode node = body[path];
    // Only a scalar member counts; an array or object gives nullopt, the same as an absent member.
    if (!node.exists() || node.isArray() || node.isObject()) return std::nullopt;
    return simJsonUnquote(node.rawUtf8());
}

}  // namespace velmo::simweb
