/*
 * Builds JSON trees in memory, writes them in the service's own layout, and escapes and unescapes
 * JSON string bodies. The factory functions each make a value of one kind, add and push append
 * children in order, and write walks the tree once through writeTo, which recurses into each
 * child. Text and URL values share one escaping path that differs only in whether "/" is escaped.
 * simJsonUnquote goes the other way for quoted source text, using hexValue and appendUtf8 from the
 * included headers.
 */
#include "sim/sim_json_writer.h"

#include <cstdio>

#include "text/code_pages.h"
#include "text/gb18030_codec.h"
#include "sim/sim_message.h"

namespace velmo {
namespace {

// Four hex digits at `at`, or -1.
long hexQuad(std::string_view text, std::size_t at) {
    // Fewer than four characters left, or any non-hex character among them, gives -1; otherwise
    // the digits are read most significant first, so "00e9" is 0xE9.
    if (at + 4 > text.size()) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

SimJson SimJson::object() { return SimJson(Kind::object); }
SimJson SimJson::array() { return SimJson(Kind::array); }

SimJson SimJson::text(std::string_view utf8) {
    SimJson value(Kind::text);
    value.scalar_ = utf8;
    return value;
}

SimJson SimJson::url(std::string_view utf8) {
    SimJson value(Kind::url);
    value.scalar_ = utf8;
    return value;
}

SimJson SimJson::number(std::int64_t number) {
    SimJson value(Kind::number);
    value.scalar_ = std::to_string(number);
    return value;
}

SimJson& SimJson::add(std::string key, SimJson value) {
    children_.emplace_back(std::move(key), std::move(value));
    return *this;
}

SimJson& SimJson::push(SimJson value) {
    children_.emplace_back(std::string(), std::move(value));
    return *this;
}

std::string SimJson::write() const {
    std::string out;
    writeTo(out);
    out += '\n';
    return out;
}

void SimJson::writeTo(std::string& out) const {
    switch (kind_) {
        // Numbers hold the decimal digits made by to_string and go out unquoted.
        case Kind::number: out += scalar_; return;
        case Kind::text:
        case Kind::url:
            out += '"';
            out += simJsonEscape(scalar_, kind_ == Kind::url);
            out += '"';
            return;
        case Kind::object:
            // An empty object stays on one line as "{}" rather than opening and closing on
            // separate lines.
            if (children_.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            for (std::size_t i = 0; i < children_.size(); ++i) {
                const auto& [key, value] = children_[i];
                // The comma gets a line of its own only after an object member; for example a:1,
                // b:{c:2}, d:3 writes {\n"a": 1,\n"b": {\n"c": 2\n}\n,\n"d": 3\n}.
                if (i > 0) out += children_[i - 1].second.kind_ == Kind::object ? "\n,\n" : ",\n";
                out += '"';
                out += simJsonEscape(key);
                out += "\": ";
                value.writeTo(out);
            }
            out += "\n}";
            return;
        case Kind::array: {
            out += '[';
            bool lastWasContainer = false;
            for (std::size_t i = 0; i < children_.size(); ++i) {
                const SimJson& element = children_[i].second;
                // Inside arrays a container follows "\n," while scalars are joined by a bare ",";
                // [1, {}] comes out as "[1\n,{}\n]", because an empty object still counts as a
                // container.
                if (i > 0) out += element.isContainer() ? "\n," : ",";
                element.writeTo(out);
                lastWasContainer = element.isContainer();
            }
            // Only the last element decides whether "]" starts a new line.
            if (lastWasContainer) out += '\n';
            out += ']';
            return;
        }
    }
}

std::string simJsonEscape(std::string_view utf8, bool escapeSlash) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '/': out += escapeSlash ? "\\/" : "/"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string simJsonUnquote(std::string_view raw) {
    // Anything shorter than two characters, or not both started and ended by a quote, comes back
    // verbatim.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
    const std::string_view body = raw.substr(1, raw.size() - 2);
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A backslash that is the last character of the body has nothing to escape and is copied
        // literally.
        if (body[i] != '\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const char escaped = body[++i];
        switch (escaped) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                long code = hexQuad(body, i + 1);
                if (code < 0) {
                    out += "\\u";
                    break;
                }
                // i now sits on the last hex digit, so a following escape starts at i + 1 and its
                // digits at i + 3.
                i += 4;
                // A high surrogate followed by "\u" and a low one is a single character.
                if (code >= 0xD800 && code < 0xDC00 && i + 2 < body.size() && body[i + 1] == '\\' &&
                    body[i + 2] == 'u') {
                    const long low = hexQuad(body, i + 3);
                    if (low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                appendUtf8(out, static_cast<char32_t>(code));
                break;
            }
            default: out += escaped;  // \" \\ \/ and anything unknown stand for themselves
        }
    }
    return out;
}

}  // namespace velmo
