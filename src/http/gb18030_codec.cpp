#include "http/gb18030_codec.h"

#include "http/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace velmo {
namespace {

constexpr std::uint32_t kBmpSize = 0x10000;
constexpr std::uint32_t kFourByteBmpCodes = 39420;  // 0x81308130 .. 0x8431A439
constexpr std::uint32_t kSupplementaryStart = 189000;  // linear index of 0x90308130

struct Tables {
    // GB18030 bytes of each BMP code point, big-endian: two-byte codes fit in 16 bits. 0: none.
    std::array<std::uint32_t, kBmpSize> fromBmp{};
    std::array<std::uint16_t, 126 * 191> twoByteToBmp{};  // lead 0x81-0xFE, trail 0x40-0xFE
    std::array<std::uint16_t, kFourByteBmpCodes> fourByteToBmp{};
};

std::uint32_t fourByteLinear(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    return ((static_cast<std::uint32_t>(b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30);
}

std::uint32_t twoByteIndex(std::uint8_t lead, std::uint8_t trail) {
    return static_cast<std::uint32_t>(lead - 0x81) * 191 + (trail - 0x40);
}

std::uint32_t fourByteCode(std::uint32_t linear) {
    const std::uint32_t b4 = 0x30 + linear % 10;
    linear /= 10;
    const std::uint32_t b3 = 0x81 + linear % 126;
    linear /= 126;
    return (0x81 + linear / 10) << 24 | (0x30 + linear % 10) << 16 | b3 << 8 | b4;
}

// The system's converter follows GB18030-2022, which gave 24 two-byte codes
// that private-use characters held to standard characters and left those
// private-use characters with no code at all: a name holding one would lose it.
// The 18 whose standard characters had BMP four-byte codes get those codes,
// as the 2022 edition says; the ordering of four-byte codes follows the code
// points, so the unused ones (of U+9FB4..9FBB, then U+FE10..FE19) come in this
// order. The 6 whose characters lie beyond the BMP keep their 2005 two-byte codes.
void giveCodesToPrivateUseLeftWithout(Tables& t) {
    static constexpr std::uint16_t kTakingFreedFourByteCodes[] = {
        0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE832, 0xE843, 0xE854, 0xE864,                  // for U+9FB4..9FBB
        0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792, 0xE793, 0xE794, 0xE795, 0xE796};  // for U+FE10..FE19
    std::vector<std::uint32_t> freed;
    for (std::uint32_t linear = 0; linear < kFourByteBmpCodes; ++linear) {
        if (t.fourByteToBmp[linear] == 0) freed.push_back(linear);
    }
    if (freed.size() == std::size(kTakingFreedFourByteCodes)) {
        for (std::size_t i = 0; i < freed.size(); ++i) {
            const std::uint16_t cp = kTakingFreedFourByteCodes[i];
            if (t.fromBmp[cp] != 0) continue;
            t.fromBmp[cp] = fourByteCode(freed[i]);
            t.fourByteToBmp[freed[i]] = cp;
        }
    }
    static constexpr std::pair<std::uint16_t, std::uint16_t> kKeepingTwoByteCodes[] = {
        {0xE816, 0xFE51}, {0xE817, 0xFE52}, {0xE818, 0xFE53}, {0xE831, 0xFE6C}, {0xE83B, 0xFE76}, {0xE855, 0xFE91}};
    for (const auto& [cp, code] : kKeepingTwoByteCodes) {
        const std::uint32_t index = twoByteIndex(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code));
        if (t.fromBmp[cp] != 0 || t.twoByteToBmp[index] != 0) continue;
        t.fromBmp[cp] = code;
        t.twoByteToBmp[index] = cp;
    }
}

std::unique_ptr<Tables> buildTables() {
    auto tables = std::make_unique<Tables>();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return tables;
    for (std::uint32_t cp = 0x80; cp < kBmpSize; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        appendUtf8(utf8, cp);
        char gb[8];
        char* in = utf8.data();
        char* out = gb;
        std::size_t inLeft = utf8.size();
        std::size_t outLeft = sizeof gb;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) continue;
        const auto* b = reinterpret_cast<const std::uint8_t*>(gb);
        const std::size_t length = sizeof gb - outLeft;
        if (length == 2 && b[0] >= 0x81 && b[0] <= 0xFE && b[1] >= 0x40 && b[1] <= 0xFE) {
            tables->fromBmp[cp] = static_cast<std::uint32_t>(b[0]) << 8 | b[1];
            tables->twoByteToBmp[twoByteIndex(b[0], b[1])] = static_cast<std::uint16_t>(cp);
        } else if (length == 4 && fourByteLinear(b[0], b[1], b[2], b[3]) < kFourByteBmpCodes) {
            tables->fromBmp[cp] = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                                  static_cast<std::uint32_t>(b[2]) << 8 | b[3];
            tables->fourByteToBmp[fourByteLinear(b[0], b[1], b[2], b[3])] = static_cast<std::uint16_t>(cp);
        }
    }
    iconv_close(cd);
    giveCodesToPrivateUseLeftWithout(*tables);
    return tables;
}

const Tables& tables() {
    // Built once, by the first thread to ask; later calls cost one check.
    static const std::unique_ptr<Tables> built = buildTables();
    return *built;
}

// Length of the run of ASCII bytes at the start of `text`.
std::size_t asciiRun(std::string_view text) {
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
    if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) return {(lead & 0x1Fu) << 6 | (b(1) & 0x3Fu), 2};
    if (lead >= 0xE0 && lead <= 0xEF && continuation(1) && continuation(2)) {
        const std::uint32_t cp = (lead & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
        const std::uint32_t cp = (lead & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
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
        visit(utf8.substr(0, length == 0 ? 1 : length), length == 0 ? kNoCharacter : cp);
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
}

// Writes a code from the table at `to`; gives the byte past it.
char* putGb(char* to, std::uint32_t code) {
    if (code > 0xFFFF) {
        *to++ = static_cast<char>(code >> 24);
        *to++ = static_cast<char>(code >> 16);
    }
    *to++ = static_cast<char>(code >> 8);
    *to++ = static_cast<char>(code);
    return to;
}

char* putSupplementaryGb(char* to, std::uint32_t cp) {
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
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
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
    out.reserve(utf8.size());
    appendUtf8AsGb18030(out, utf8, replacement);
    return out;
}

void appendUtf8AsGb18030(std::string& out, std::string_view utf8, std::string_view replacement) {
    const Tables& t = tables();
    // Room for the longest outcome first, so that each character is written without a
    // check of its own: GB18030 takes at most twice the bytes of UTF-8, and a stray byte
    // becomes the replacement.
    const std::size_t start = out.size();
    out.resize(start + utf8.size() * std::max<std::size_t>(2, replacement.size()));
    char* to = out.data() + start;
    const auto put = [&to](std::string_view bytes) { to = std::copy(bytes.begin(), bytes.end(), to); };
    forEachUtf8Piece(utf8, [&](std::string_view piece, std::uint32_t cp) {
        if (cp == kNoCharacter) {
            put(replacement);
        } else if (cp < 0x80) {
            put(piece);
        } else if (cp >= kBmpSize) {
            to = putSupplementaryGb(to, cp);
        } else if (t.fromBmp[cp] != 0) {
            to = putGb(to, t.fromBmp[cp]);
        } else {
            put(replacement);
        }
    });
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string replaceInvalidUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    forEachUtf8Piece(utf8, [&out](std::string_view piece, std::uint32_t cp) {
        out.append(cp == kNoCharacter ? std::string_view("\xEF\xBF\xBD") : piece);
    });
    return out;
}

std::string gb18030ToUtf8(std::string_view gb, std::string_view replacement) {
    const Tables& t = tables();
    const auto b = [&gb](std::size_t i) { return static_cast<std::uint8_t>(gb[i]); };
    std::string out;
    out.reserve(gb.size() + gb.size() / 2);
    while (!gb.empty()) {
        const std::size_t ascii = asciiRun(gb);
        out.append(gb.substr(0, ascii));
        gb.remove_prefix(ascii);
        if (gb.empty()) break;
        std::uint32_t cp = 0;
        std::size_t length = 0;
        const std::uint8_t lead = b(0);
        if (lead >= 0x81 && lead <= 0xFE && gb.size() >= 2) {
            const std::uint8_t second = b(1);
            if (second >= 0x30 && second <= 0x39) {
                if (gb.size() >= 4 && b(2) >= 0x81 && b(2) <= 0xFE && b(3) >= 0x30 && b(3) <= 0x39) {
                    const std::uint32_t linear = fourByteLinear(lead, second, b(2), b(3));
                    if (linear < kFourByteBmpCodes) {
                        cp = t.fourByteToBmp[linear];
                    } else if (linear >= kSupplementaryStart && linear - kSupplementaryStart < 0x100000) {
                        cp = 0x10000 + (linear - kSupplementaryStart);
                    }
                    length = cp != 0 ? 4 : 0;
                }
            } else if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
                cp = t.twoByteToBmp[twoByteIndex(lead, second)];
                length = cp != 0 ? 2 : 0;
            }
        }
        if (length == 0) {
            out.append(replacement);
            gb.remove_prefix(1);
            continue;
        }
        appendUtf8(out, cp);
        gb.remove_prefix(length);
    }
    return out;
}

}  // namespace velmo
