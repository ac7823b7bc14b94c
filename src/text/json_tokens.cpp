#include "text/json_tokens.h"

#include <array>
#include <bit>

#include "text/gb18030_codec.h"

namespace velmo {

namespace {

// The deepest a value may lie, the root lying at 1: the DOM parser takes empty
// containers at 1,024 but nothing inside one there.
constexpr std::uint32_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

struct JsonTokens::Parsers {
    std::unique_ptr<simdjson::internal::dom_parser_implementation> stages;  // the first stage only: no tape
    std::size_t capacity = 0;
    std::string scratch;                        // where a string with escapes, or a rare number, is tried
    simdjson::dom::parser numbers;              // judges the rare number the quick look cannot
    std::array<bool, kMaxDepth + 1> inArray{};  // per open container: an array, or an object
};

JsonTokens::JsonTokens() : parsers_(std::make_unique<Parsers>()) {}
JsonTokens::~JsonTokens() = default;

// Checks the tokens the first stage found. That stage has checked the characters
// already: UTF-8, no raw control character in a string, every string closed. What
// is left is the grammar over the tokens and each scalar's own text.
class JsonTokens::Checker {
public:
    Checker(const JsonTokens& tokens, std::uint32_t count, std::uint32_t size)
        : json_(tokens.json_), starts_(tokens.starts_), count_(count), size_(size), parsers_(*tokens.parsers_) {}

    bool holdsValidJson();
    bool namesHoldEscapes() const { return namesHoldEscapes_; }

private:
    char opening(Token token) const { return json_[starts_[token]]; }
    bool isBlankUpTo(std::uint32_t at, std::uint32_t end) const {
        while (at < end && isBlank(json_[at])) ++at;
        return at == end;
    }

    // Few strings hold escapes: the next backslash in the reply is looked for once and
    // serves every string up to it, and only a string that holds one is unescaped to
    // try its escapes.
    [[gnu::always_inline]] bool isValidString(Token token, bool& holdsEscape) {
        const std::uint32_t begin = starts_[token];
        const std::uint32_t end = starts_[token + 1];
        if (nextBackslash_ <= begin) {  // a string begins with its quote, never a backslash
            const void* found = std::memchr(json_ + begin, '\\', size_ - begin);
            nextBackslash_ = found ? static_cast<std::uint32_t>(static_cast<const char*>(found) - json_) : size_;
        }
        holdsEscape = nextBackslash_ < end;
        return !holdsEscape || hasValidEscapes(begin, end);
    }
    // The one-letter escapes are settled here, from the string's first backslash on. A
    // string with a \u escape, whose code points and surrogate pairs have rules of their
    // own, is unescaped by simdjson to try it.
    [[gnu::noinline]] bool hasValidEscapes(std::uint32_t begin, std::uint32_t end) {
        const char* const limit = json_ + end;
        for (const char* at = json_ + nextBackslash_; at < limit; at = firstBackslashFrom(at + 2, limit)) {
            switch (at[1]) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u': return unescapes(begin, end);
                default: return false;
            }
        }
        return true;
    }
    bool unescapes(std::uint32_t begin, std::uint32_t end) {
        std::string& unescaped = parsers_.scratch;
        unescaped.resize(end - begin + kJsonPadding);
        const auto* from = reinterpret_cast<const std::uint8_t*>(json_ + begin + 1);
        return parsers_.stages->parse_string(from, reinterpret_cast<std::uint8_t*>(unescaped.data())) != nullptr;
    }

    bool isLiteral(Token token, std::string_view literal) const {
        const std::uint32_t begin = starts_[token];
        const std::uint32_t end = starts_[token + 1];
        return end - begin >= literal.size() && std::memcmp(json_ + begin, literal.data(), literal.size()) == 0 &&
               isBlankUpTo(begin + static_cast<std::uint32_t>(literal.size()), end);
    }

    [[gnu::always_inline]] bool isValidNumber(Token token) {
        // Most numbers a reply holds are short integers, which the DOM parser always takes.
        const std::uint32_t begin = starts_[token];
        const std::uint32_t end = starts_[token + 1];
        const std::uint32_t first = begin + (json_[begin] == '-' ? 1 : 0);
        std::uint32_t past = first + leadingDigits(json_ + first);
        if (past - first == 8) {
            while (isDigit(json_[past])) ++past;
        }
        const std::uint32_t digits = past - first;
        if (digits > 0 && digits <= 18 && (json_[first] != '0' || digits == 1) && (past == end || isBlankUpTo(past, end))) {
            return true;
        }
        return isValidOtherNumber(begin, end);
    }
    // How many of the eight bytes at `at` are digits before the first that is not, in
    // one go: a number's bytes are followed by the padding at worst.
    static std::uint32_t leadingDigits(const char* at) {
        static_assert(std::endian::native == std::endian::little);
        constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
        constexpr std::uint64_t kThrees = 0x3030303030303030;
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at, 8);
        // A digit's high nibble is 3 both as it is and with 6 added (a carry out of a
        // byte that is no digit changes only the bytes after it).
        const std::uint64_t notDigits =
            ((bytes & kHighNibbles) ^ kThrees) | (((bytes + 0x0606060606060606) & kHighNibbles) ^ kThrees);
        return notDigits == 0 ? 8 : static_cast<std::uint32_t>(std::countr_zero(notDigits)) / 8;
    }
    // Any other number is judged by the DOM parser itself, inside an array, where it lies as here.
    [[gnu::noinline]] bool isValidOtherNumber(std::uint32_t begin, std::uint32_t end) {
        std::string& wrapped = parsers_.scratch;
        wrapped.assign("[").append(json_ + begin, end - begin).append("]");
        simdjson::dom::element root;
        return parsers_.numbers.parse(wrapped).get(root) == simdjson::SUCCESS;
    }

    const char* json_;
    const std::uint32_t* starts_;
    std::uint32_t count_;
    std::uint32_t size_;
    Parsers& parsers_;
    std::uint32_t nextBackslash_ = 0;
    bool namesHoldEscapes_ = false;
};

bool JsonTokens::Checker::holdsValidJson() {
    // Past the last token the index holds the reply's end, where the string's closing
    // NUL matches nothing a rule below asks for.
    auto& inArray = parsers_.inArray;
    std::uint32_t depth = 0;  // containers open
    Token token = 0;
    bool holdsEscape = false;
value:
    switch (opening(token)) {
        case '{':
            inArray[++depth] = false;
            if (opening(++token) != '}') {
                if (depth == kMaxDepth) return false;  // a container there must be empty
                goto name;
            }
            ++token;
            --depth;
            goto afterValue;
        case '[':
            inArray[++depth] = true;
            if (opening(++token) != ']') {
                if (depth == kMaxDepth) return false;
                goto value;
            }
            ++token;
            --depth;
            goto afterValue;
        case '"':
            if (!isValidString(token++, holdsEscape)) return false;
            goto afterValue;
        case 't':
            if (!isLiteral(token++, "true")) return false;
            goto afterValue;
        case 'f':
            if (!isLiteral(token++, "false")) return false;
            goto afterValue;
        case 'n':
            if (!isLiteral(token++, "null")) return false;
            goto afterValue;
        default:
            if (token == count_ || !isValidNumber(token++)) return false;
            goto afterValue;
    }
name:
    if (opening(token) != '"' || !isValidString(token, holdsEscape) || opening(token + 1) != ':') return false;
    namesHoldEscapes_ |= holdsEscape;
    token += 2;
    goto value;
afterValue:
    if (depth == 0) return token == count_;
    switch (opening(token++)) {
        case ',':
            if (inArray[depth]) goto value;
            goto name;
        case ']':
            if (!inArray[depth]) return false;
            --depth;
            goto afterValue;
        case '}':
            if (inArray[depth]) return false;
            --depth;
            goto afterValue;
        default: return false;
    }
}

bool JsonTokens::parse(std::string& utf8) {
    json_ = nullptr;
    Parsers& parsers = *parsers_;
    const auto indexTokens = [&] {
        utf8.reserve(utf8.size() + kJsonPadding);
        if (!parsers.stages || parsers.capacity <= utf8.size()) {
            parsers.stages.reset();
            const std::size_t capacity = utf8.size() + 1;
            const auto made = simdjson::get_active_implementation()->create_dom_parser_implementation(
                capacity, kMaxDepth, parsers.stages);
            if (made != simdjson::SUCCESS) return made;
            parsers.capacity = capacity;
        }
        return parsers.stages->stage1(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(),
                                      simdjson::stage1_mode::regular);
    };
    simdjson::error_code error = indexTokens();
    // U+FFFD changes no ASCII byte, so a reply whose only fault is a stray byte is the one indexed again.
    if (error == simdjson::UTF8_ERROR) {
        utf8 = replaceInvalidUtf8(utf8);
        error = indexTokens();
    }
    if (error != simdjson::SUCCESS) return false;
    // The index has room past its last token: the reply's end goes there, ending the last token.
    auto& stages = *parsers.stages;
    const auto count = static_cast<std::uint32_t>(stages.n_structural_indexes);
    stages.structural_indexes[count] = static_cast<std::uint32_t>(utf8.size());
    json_ = utf8.data();
    starts_ = stages.structural_indexes.get();
    Checker checker(*this, count, static_cast<std::uint32_t>(utf8.size()));
    const bool valid = checker.holdsValidJson();
    namesHoldEscapes_ = checker.namesHoldEscapes();
    if (!valid) json_ = nullptr;
    return valid;
}

JsonTokens::Token JsonTokens::afterContainer(Token value) const {
    // Brackets inside strings are no tokens, so counting them finds the value's end.
    std::size_t depth = 0;
    Token token = value;
    do {
        const char c = opening(token++);
        depth += c == '{' || c == '[' ? 1 : 0;
        depth -= c == '}' || c == ']' ? 1 : 0;
    } while (depth != 0);
    return token;
}

std::string_view JsonTokens::unescapedName(std::string_view quoted, std::string& unescaped) const {
    // The escapes were found valid when the tokens were checked.
    unescaped.resize(quoted.size() + kJsonPadding);
    const auto* from = reinterpret_cast<const std::uint8_t*>(quoted.data() + 1);
    auto* to = reinterpret_cast<std::uint8_t*>(unescaped.data());
    const std::uint8_t* end = parsers_->stages->parse_string(from, to);
    if (end == nullptr) return {};
    unescaped.resize(static_cast<std::size_t>(end - to));
    return unescaped;
}

}  // namespace velmo
