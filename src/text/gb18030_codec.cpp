/*
 * Converts between UTF-8 and GB18030 by table lookup, finding ASCII runs eight bytes at a time and
 * copying them whole. forEachUtf8Piece splits UTF-8 into ASCII runs, single decoded characters and
 * stray bytes. appendUtf8AsGb18030 writes each piece into space sized up front, using kTables for
 * BMP characters and arithmetic for supplementary ones. gb18030ToUtf8 sorts codes by their lead
 * and second bytes, looks up two-byte and BMP four-byte codes, computes supplementary ones and
 * emits UTF-8 through appendUtf8. An unreadable sequence costs one input byte and yields one
 * replacement.
 */
#include "text/gb18030_codec.h"

#include "text/gb18030_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace velmo {
namespace {

using namespace gb18030;

// Length of the run of ASCII bytes at the start of `text`.
std::size_t asciiRun(std::string_view text) {
    // Each step tests eight bytes: any byte with its top bit set makes the masked word non-zero.
    // The byte loop below then finds exactly where the run ends. memcpy lets the load work at any
    // alignment.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) < 0x80) ++i;
    return i;
}

// The code point of the UTF-8 sequence at `s[0]`, and its length; length 0 when invalid.
std::pair<std::uint32_t, std::size_t> decodeUtf8(std::string_view s) {
    const auto b = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const auto continuation = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const std::uint8_t lead = b(0);
    // Leads 0xC0 and 0xC1 are excluded because they could only give overlong forms. For example,
    // C3 A9 gives 0x03<<6 | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) return {(lead & 0x1Fu) << 6 | (b(1) & 0x3Fu), 2};
    if (lead >= 0xE0 && lead <= 0xEF && continuation(1) && continuation(2)) {
        const std::uint32_t cp = (lead & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        // Rejects overlong three-byte forms below 0x800 and encoded surrogates; a rejected
        // sequence falls through to length 0.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
        const std::uint32_t cp = (lead & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
        // The F4 lead still needs this bound, since F4 90 80 80 would give 0x110000.
        if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
    }
    return {0, 0};
}

constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;

// Visits `utf8` in pieces: a run of ASCII bytes (given with code point 0), one
// valid character with its code point, or one byte that begins no character
// (given with kNoCharacter).
template <class Visit>
void forEachUtf8Piece(std::string_view utf8, Visit&& visit) {
    while (!utf8.empty()) {
        const std::size_t ascii = asciiRun(utf8);
        if (ascii > 0) {
            visit(utf8.substr(0, ascii), 0);
            utf8.remove_prefix(ascii);
            continue;
        }
        const auto [cp, length] = decodeUtf8(utf8);
        // An invalid lead consumes only itself, so the next byte gets its own chance to begin a
        // character.
        visit(utf8.substr(0, length == 0 ? 1 : length), length == 0 ? kNoCharacter : cp);
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
}

// Writes a code from the table at `to`; gives the byte past it.
char* putGb(char* to, std::uint32_t code) {
    // Table entries above 0xFFFF are four-byte codes, written most significant byte first.
    // Two-byte codes sit in the low 16 bits.
    if (code > 0xFFFF) {
        *to++ = static_cast<char>(code >> 24);
        *to++ = static_cast<char>(code >> 16);
    }
    *to++ = static_cast<char>(code >> 8);
    *to++ = static_cast<char>(code);
    return to;
}

char* putSupplementaryGb(char* to, std::uint32_t cp) {
    // Shifts the code point into the linear four-byte index and splits it into digits of radix 10,
    // 126, 10, 126 from the last byte back. For U+10000, linear is 189000, which gives the bytes
    // 90 30 81 30.
    std::uint32_t linear = cp - 0x10000 + kSupplementaryStart;
    to[3] = static_cast<char>(0x30 + linear % 10);
    linear /= 10;
    to[2] = static_cast<char>(0x81 + linear % 126);
    linear /= 126;
    to[1] = static_cast<char>(0x30 + linear % 10);
    to[0] = static_cast<char>(0x81 + linear / 10);
    return to + 4;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    // Chooses the shortest form for the code point's size. Everything from 0x10000 up takes the
    // four-byte branch, so callers pass code points no greater than 0x10FFFF.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example, U+4E2D gives E4 B8 AD.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8ToGb18030(std::string_view utf8, std::string_view replacement) {
    std::string out;
    // Reserving the input size suffices for mostly-ASCII text; the append resizes beyond it.
    out.reserve(utf8.size());
    appendUtf8AsGb18030(out, utf8, replacement);
    return out;
}

void appendUtf8AsGb18030(std::string& out, std::string_view utf8, std::string_view replacement) {
    const Tables& t = kTables;
    // Room for the longest outcome first, so that each character is written without a
    // check of its own: GB18030 takes at most twice the bytes of UTF-8, and a stray byte
    // becomes the replacement.
    const std::size_t start = out.size();
    // With an empty replacement the factor is 2, so 10 input bytes reserve 20.
    out.resize(start + utf8.size() * std::max<std::size_t>(2, replacement.size()));
    char* to = out.data() + start;
    const auto put = [&to](std::string_view bytes) { to = std::copy(bytes.begin(), bytes.end(), to); };
    forEachUtf8Piece(utf8, [&](std::string_view piece, std::uint32_t cp) {
        // A stray byte yields the replacement, or nothing when the replacement is empty.
        if (cp == kNoCharacter) {
            put(replacement);
        } else if (cp < 0x80) {
            put(piece);
        } else if (cp >= kBmpSize) {
            to = putSupplementaryGb(to, cp);
        } else if (t.fromBmp[cp] != 0) {
            to = putGb(to, t.fromBmp[cp]);
        } else {
            // A fromBmp entry of 0 means no code, so the character gets the replacement.
            put(replacement);
        }
    });
    // Shrinks the string to the bytes actually written; `to` is read before the resize can move
    // the buffer.
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string replaceInvalidUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    forEachUtf8Piece(utf8, [&out](std::string_view piece, std::uint32_t cp) {
        // EF BF BD is U+FFFD in UTF-8; valid pieces are copied as they stand.
        out.append(cp == kNoCharacter ? std::string_view("\xEF\xBF\xBD") : piece);
    });
    return out;
}

std::string gb18030ToUtf8(std::string_view gb, std::string_view replacement) {
    const Tables& t = kTables;
    const auto b = [&gb](std::size_t i) { return static_cast<std::uint8_t>(gb[i]); };
    std::string out;
    // Reserves 1.5 times the input, because a two-byte GB code becomes at most three UTF-8 bytes.
    out.reserve(gb.size() + gb.size() / 2);
    while (!gb.empty()) {
        const std::size_t ascii = asciiRun(gb);
        out.append(gb.substr(0, ascii));
        gb.remove_prefix(ascii);
        // Stops once only ASCII remained; b(0) below needs a byte.
        if (gb.empty()) break;
        std::uint32_t cp = 0;
        std::size_t length = 0;
        const std::uint8_t lead = b(0);
        if (lead >= 0x81 && lead <= 0xFE && gb.size() >= 2) {
            const std::uint8_t second = b(1);
            // A second byte of 0x30..0x39 marks a four-byte code, and 0x40..0xFE (except 0x7F)
            // marks a two-byte code.
            if (second >= 0x30 && second <= 0x39) {
                if (gb.size() >= 4 && b(2) >= 0x81 && b(2) <= 0xFE && b(3) >= 0x30 && b(3) <= 0x39) {
                    const std::uint32_t linear = fourByteLinear(lead, second, b(2), b(3));
                    if (linear < kFourByteBmpCodes) {
                        cp = t.fourByteToBmp[linear];
                    } else if (linear >= kSupplementaryStart && linear - kSupplementaryStart < 0x100000) {
                        cp = 0x10000 + (linear - kSupplementaryStart);
                    }
                    // A table entry of 0 means the code has no character, and length 0 then turns
                    // it into one replacement.
                    length = cp != 0 ? 4 : 0;
                }
            } else if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
                cp = t.twoByteToBmp[twoByteIndex(lead, second)];
                length = cp != 0 ? 2 : 0;
            }
        }
        if (length == 0) {
            out.append(replacement);
            // Only the lead byte is dropped, so decoding resumes at the next byte, which may begin
            // a valid code.
            gb.remove_prefix(1);
            continue;
        }
        appendUtf8(out, cp);
        gb.remove_prefix(length);
    }
    return out;
}

}  // namespace velmo
