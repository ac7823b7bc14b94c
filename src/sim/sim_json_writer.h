// JSON written the way the web service writes it: one member per line, a blank
// after each colon, a nested container opening on its key's line and closing
// on a line of its own, with the separating comma on the line after it. Texts
// go out as UTF-8 without \u escapes; URLs also get their "/" escaped as "\/".
// Clients that only ever met tidy JSON trip over exactly these details.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {

class SimJson {
public:
    static SimJson object();
    static SimJson array();
    static SimJson text(std::string_view utf8);
    static SimJson url(std::string_view utf8);
    static SimJson number(std::int64_t value);

    // Members of an object, in the order added.
    SimJson& add(std::string key, SimJson value);
    SimJson& add(std::string key, std::string_view utf8) { return add(std::move(key), text(utf8)); }
    SimJson& add(std::string key, const char* utf8) { return add(std::move(key), text(utf8)); }
    SimJson& add(std::string key, std::int64_t value) { return add(std::move(key), number(value)); }
    SimJson& add(std::string key, int value) { return add(std::move(key), number(value)); }
    SimJson& addUrl(std::string key, std::string_view utf8) { return add(std::move(key), url(utf8)); }
    // Elements of an array.
    SimJson& push(SimJson value);

    std::size_t size() const { return children_.size(); }

    // The service's layout, ending with a line break after the outermost value.
    std::string write() const;

private:
    enum class Kind { object, array, text, url, number };
    explicit SimJson(Kind kind) : kind_(kind) {}
    bool isContainer() const { return kind_ == Kind::object || kind_ == Kind::array; }
    void writeTo(std::string& out) const;

    Kind kind_;
    std::string scalar_;                                     // the text or the digits
    std::vector<std::pair<std::string, SimJson>> children_;  // keys are empty in arrays
};

// The body of a JSON string for `utf8`, without its quotes: quote, backslash
// and control characters escaped, "/" too when `escapeSlash`.
std::string simJsonEscape(std::string_view utf8, bool escapeSlash = false);

// The value of a JSON string given as its source text with its quotes, every
// escape decoded (\uXXXX pairs included); the text itself when it is not quoted.
std::string simJsonUnquote(std::string_view raw);

}  // namespace velmo
