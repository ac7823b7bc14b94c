// A reply read through the token starts simdjson's first stage finds: a value's
// text is its source bytes from its first byte to the next token, so strings keep
// their quotes and escapes and numbers their digits. The tokens are checked whole
// before any is read, exactly as strictly as simdjson's DOM parser checks a
// reply, without building its tape; a walk then steps from token to token with
// nothing left to check. The reply is read where it lies, in a string with room
// for the padding after it.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velmo {

// The room a reply needs after its last byte to be parsed where it lies.
inline constexpr std::size_t kJsonPadding = simdjson::SIMDJSON_PADDING;

class JsonTokens {
public:
    using Token = std::uint32_t;

    JsonTokens();
    JsonTokens(const JsonTokens&) = delete;
    JsonTokens& operator=(const JsonTokens&) = delete;
    ~JsonTokens();

    // Finds the tokens of `utf8` and checks them, the root at token 0. Each byte that
    // begins no character becomes U+FFFD first (one stray byte must not cost the whole
    // reply). False when it is not valid JSON, as the DOM parser judges it: complete,
    // with valid literals, numbers and escapes, nested no deeper than 1,024, and
    // nothing after the root.
    bool parse(std::string& utf8);

    // The first byte of a token: one of {}[]:, or a scalar's first byte.
    char opening(Token token) const { return json_[start(token)]; }
    bool isContainer(Token token) const { return opening(token) == '{' || opening(token) == '['; }
    // A scalar's JSON text as it stands, without the whitespace after it.
    std::string_view scalarText(Token token) const {
        const std::uint32_t begin = start(token);
        std::uint32_t end = start(token + 1);  // past the last token, the parser's index holds the reply's end
        // Checked tokens are followed by JSON's whitespace alone, and a scalar ends in a
        // quote, digit or letter: one compare tells them apart.
        while (static_cast<unsigned char>(json_[end - 1]) <= ' ') --end;
        return {json_ + begin, end - begin};
    }
    // The token just past the value that begins at `value`.
    Token after(Token value) const { return isContainer(value) ? afterContainer(value) : value + 1; }

    // A member's name without its quotes; one that holds an escape is unescaped into
    // `unescaped`, which is left alone otherwise.
    std::string_view name(Token nameToken, std::string& unescaped) const {
        const std::string_view quoted = scalarText(nameToken);
        const std::string_view inner = quoted.substr(1, quoted.size() - 2);
        return namesHoldEscapes_ && holdsBackslash(inner) ? unescapedName(quoted, unescaped) : inner;
    }

    // Calls visit(nameToken, valueToken) for each member of the object at `object`, in
    // order; visit returns the token just past the value (after(value) when it skips it).
    // Gives the token just past the object.
    template <class Visit>
    Token forEachMember(Token object, Visit&& visit) const {
        Token next = object + 1;
        if (opening(next) == '}') return next + 1;
        do next = visit(next, static_cast<Token>(next + 2)); while (opening(next++) == ',');
        return next;
    }
    // The same for each element of the array at `array`: visit(valueToken).
    template <class Visit>
    Token forEachElement(Token array, Visit&& visit) const {
        Token next = array + 1;
        if (opening(next) == ']') return next + 1;
        do next = visit(next); while (opening(next++) == ',');
        return next;
    }

private:
    // The first backslash from `at` on, eight bytes at a time: `at` lies inside the reply,
    // so a word may read into the padding past its end. A position at `limit` or past it
    // when there is none before.
    static const char* firstBackslashFrom(const char* at, const char* limit) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kBackslashes = kOnes * '\\';
        for (; at < limit; at += 8) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, at, 8);
            const std::uint64_t zeroWhereBackslash = bytes ^ kBackslashes;
            // The lowest byte flagged is a backslash: a borrow runs only to higher bytes.
            const std::uint64_t flagged = (zeroWhereBackslash - kOnes) & ~zeroWhereBackslash & (kOnes << 7);
            if (flagged != 0) return at + std::countr_zero(flagged) / 8;
        }
        return limit;
    }
    static bool holdsBackslash(std::string_view text) {
        static_assert(std::endian::native == std::endian::little);
        return firstBackslashFrom(text.data(), text.data() + text.size()) < text.data() + text.size();
    }
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    std::uint32_t start(Token token) const { return starts_[token]; }
    Token afterContainer(Token value) const;
    std::string_view unescapedName(std::string_view quoted, std::string& unescaped) const;
    class Checker;

    struct Parsers;
    std::unique_ptr<Parsers> parsers_;
    const char* json_ = nullptr;
    const std::uint32_t* starts_ = nullptr;
    bool namesHoldEscapes_ = false;  // false: no name is looked at for escapes
};

}  // namespace velmo
