// The GB18030 tables the codec looks up, and how a code's bytes index them.
// They are taken from the system's converter when Velmo is built
// (build_tools/make_gb18030_tables.cpp) and kept in the program's read-only
// data: a start builds nothing, and only the pages a text touches are read in.
#pragma once

#include <array>
#include <cstdint>

namespace velmo::gb18030 {

constexpr std::uint32_t kBmpSize = 0x10000;
constexpr std::uint32_t kFourByteBmpCodes = 39420;  // 0x81308130 .. 0x8431A439
constexpr std::uint32_t kSupplementaryStart = 189000;  // linear index of 0x90308130

struct Tables {
    // GB18030 bytes of each BMP code point, big-endian: two-byte codes fit in 16 bits. 0: none.
    std::array<std::uint32_t, kBmpSize> fromBmp{};
    std::array<std::uint16_t, 126 * 191> twoByteToBmp{};  // lead 0x81-0xFE, trail 0x40-0xFE
    std::array<std::uint16_t, kFourByteBmpCodes> fourByteToBmp{};
};

extern const Tables kTables;

inline std::uint32_t fourByteLinear(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    return ((static_cast<std::uint32_t>(b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30);
}

inline std::uint32_t twoByteIndex(std::uint8_t lead, std::uint8_t trail) {
    return static_cast<std::uint32_t>(lead - 0x81) * 191 + (trail - 0x40);
}

}  // namespace velmo::gb18030
