/*
 * Fills JSON request templates in one left-to-right scan. At each '#', fillTemplate picks the
 * longest given placeholder name that starts there and inserts its value, escaped by jsonEscape
 * unless it is marked as JSON. The scan then resumes after the name, so inserted text is never
 * searched for placeholders.
 */
#include "core/body_template.h"

#include <cstdio>

namespace velmo {

std::string jsonEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
                    escaped += code;
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::string fillTemplate(std::string_view bodyTemplate, std::initializer_list<Placeholder> values) {
    std::string body;
    body.reserve(bodyTemplate.size() + 64);
    for (std::size_t at = 0; at < bodyTemplate.size();) {
        const Placeholder* longest = nullptr;
        if (bodyTemplate[at] == '#') {
            for (const auto& placeholder : values) {
                // The longest name wins, so with both "#d" and "#dev" given, "#dev" is taken where
                // it appears whole. Among names of equal length, the first one given is kept.
                if (bodyTemplate.substr(at).starts_with(placeholder.name) &&
                    (longest == nullptr || placeholder.name.size() > longest->name.size())) {
                    longest = &placeholder;
                }
            }
        }
        if (longest != nullptr) {
            body += longest->isJson ? std::string(longest->value) : jsonEscape(longest->value);
            at += longest->name.size();
        } else {
            // A '#' that starts no given name is copied as it stands.
            body += bodyTemplate[at++];
        }
    }
    return body;
}

}  // namespace velmo
