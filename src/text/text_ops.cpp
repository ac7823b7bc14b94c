/*
 * Byte-level text helpers that treat every byte on its own, so multibyte characters pass through
 * untouched and only the ASCII letters A to Z change case. Searches and splits return views into
 * the given text or copies of parts of it, and a piece that is missing gives an empty result, not
 * an error.
 */
#include "text/text_ops.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace velmo {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// With no zero byte, find gives npos and substr keeps the whole text.
Text textFromBytes(std::string_view bytes) { return Text(bytes.substr(0, bytes.find('\0'))); }

Text textBetween(std::string_view text, std::string_view left, std::string_view right) {
    const auto start = text.find(left);
    if (start == std::string_view::npos) return {};
    const auto from = start + left.size();
    // The search for `right` starts after `left` ends, so textBetween("a=1;b=2;", "=", ";") gives
    // "1".
    const auto end = text.find(right, from);
    if (end == std::string_view::npos) return {};
    return Text(text.substr(from, end - from));
}

bool isAscii(std::string_view text) {
    // Eight bytes at a time: contact replies ask this of every text.
    std::uint64_t high = 0;
    std::size_t i = 0;
    // OR-ing every word gathers each byte's high bit; an empty text leaves `high` at 0 and counts
    // as ASCII.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                                needle.begin(), needle.end(),
                                [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    // An empty needle matches at the start of the searched range, so it gives min(from, size)
    // rather than npos.
    return it == text.end() && !needle.empty() ? std::string_view::npos
                                               : static_cast<std::size_t>(it - text.begin());
}

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // A text made only of spaces, or empty, has no first non-space and gives "".
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int leadingNumber(std::string_view text) {
    int number = 0;
    // from_chars takes no leading '+' and leaves `number` untouched when nothing parses or the
    // value overflows int, so "+5" and "99999999999" both give 0.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // An empty `from` skips the loop, and the whole text is copied unchanged.
    for (auto hit = text.find(from); !from.empty() && hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos)).append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string_view> splitText(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    for (auto hit = text.find(separator); hit != std::string_view::npos; hit = text.find(separator, pos)) {
        pieces.push_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    // The piece after the last separator is always added, so the result is never empty and "a,b,"
    // gives "a", "b" and "".
    pieces.push_back(text.substr(pos));
    return pieces;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    auto lines = splitText(text, "\n");
    // splitText always gives at least one piece, so back() is safe here; "a\nb\n" gives "a" and
    // "b".
    if (lines.back().empty()) lines.pop_back();  // what follows the last line end, or an empty text
    for (auto& line : lines) {
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return lines;
}

}  // namespace velmo
