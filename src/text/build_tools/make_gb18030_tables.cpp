// Writes the GB18030 tables of text/gb18030_tables.h as C++ source, taken from
// the system's converter. The build runs it; a converter that is missing or
// gives a known character the wrong code stops the build rather than make a
// program that garbles every Chinese text.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <utility>
#include <vector>

#include "text/gb18030_tables.h"

namespace velmo::gb18030 {
namespace {

std::uint32_t fourByteCode(std::uint32_t linear) {
    const std::uint32_t b4 = 0x30 + linear % 10;
    linear /= 10;
    const std::uint32_t b3 = 0x81 + linear % 126;
    linear /= 126;
    return (0x81 + linear / 10) << 24 | (0x30 + linear % 10) << 16 | b3 << 8 | b4;
}

bool takeFromSystemConverter(Tables& t) {
    iconv_t cd = iconv_open("GB18030", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    for (std::uint32_t cp = 0x80; cp < kBmpSize; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char utf32[4] = {static_cast<char>(cp), static_cast<char>(cp >> 8), 0, 0};
        char gb[8];
        char* in = utf32;
        char* out = gb;
        std::size_t inLeft = sizeof utf32;
        std::size_t outLeft = sizeof gb;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) continue;
        const auto* b = reinterpret_cast<const std::uint8_t*>(gb);
        const std::size_t length = sizeof gb - outLeft;
        if (length == 2 && b[0] >= 0x81 && b[0] <= 0xFE && b[1] >= 0x40 && b[1] <= 0xFE) {
            t.fromBmp[cp] = static_cast<std::uint32_t>(b[0]) << 8 | b[1];
            t.twoByteToBmp[twoByteIndex(b[0], b[1])] = static_cast<std::uint16_t>(cp);
        } else if (length == 4 && fourByteLinear(b[0], b[1], b[2], b[3]) < kFourByteBmpCodes) {
            t.fromBmp[cp] = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                            static_cast<std::uint32_t>(b[2]) << 8 | b[3];
            t.fourByteToBmp[fourByteLinear(b[0], b[1], b[2], b[3])] = static_cast<std::uint16_t>(cp);
        }
    }
    iconv_close(cd);
    return t.fromBmp[0x4E2D] == 0xD6D0;  // 中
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

template <std::size_t N, class T>
void writeArray(std::ostream& out, const std::array<T, N>& values) {
    out << "    {{";
    for (std::size_t i = 0; i < N; ++i) {
        out << (i % 16 == 0 ? "\n        " : " ") << "0x" << std::hex << values[i] << ",";
    }
    out << "\n    }},\n";
}

}  // namespace
}  // namespace velmo::gb18030

int main(int argc, char** argv) {
    using namespace velmo::gb18030;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gb18030_tables OUTPUT.cpp\n");
        return 2;
    }
    auto tables = std::make_unique<Tables>();
    if (!takeFromSystemConverter(*tables)) {
        std::fprintf(stderr, "make_gb18030_tables: the system's GB18030 converter is missing or wrong\n");
        return 1;
    }
    giveCodesToPrivateUseLeftWithout(*tables);
    std::ofstream out(argv[1]);
    out << "// Made by make_gb18030_tables from the system's converter when Velmo was built.\n"
           "#include \"text/gb18030_tables.h\"\n\n"
           "namespace velmo::gb18030 {\n\nconst Tables kTables = {\n";
    writeArray(out, tables->fromBmp);
    writeArray(out, tables->twoByteToBmp);
    writeArray(out, tables->fourByteToBmp);
    out << "};\n\n}  // namespace velmo::gb18030\n";
    out.close();
    return out ? 0 : 1;
}
