// Request bodies are fixed JSON templates with "#name" placeholders. They are
// filled in one pass, each value JSON-escaped, so no inserted text can end its
// string early or be mistaken for another placeholder.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace velmo {

struct Placeholder {
    std::string_view name;  // "#uin"
    std::string_view value;
    bool isJson = false;  // a JSON fragment the program built itself: inserted as it is
};

std::string fillTemplate(std::string_view bodyTemplate, std::initializer_list<Placeholder> values);

// Escapes quotes, backslashes and control bytes for a JSON string; other bytes pass unchanged.
std::string jsonEscape(std::string_view text);

}  // namespace velmo
