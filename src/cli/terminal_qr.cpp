/*
 * Renders a QR code as text by padding its module matrix with a four-module quiet zone and folding
 * each pair of rows into one line of half-block characters.
 */
#include "cli/terminal_qr.h"

#include "text/qr_modules.h"

namespace velmo {
namespace {

constexpr int kQuietModules = 4;

}  // namespace

std::vector<std::string> qrHalfBlockLines(std::string_view text, bool colours) {
    const auto modules = qrCodeModules(text);
    const int width = static_cast<int>(modules.size());
    if (width == 0) return {};
    // A 21-module code gives a side of 29, drawn as 15 lines of 29 characters.
    const int side = width + 2 * kQuietModules;
    // Any position in the quiet zone or past the code's edge reads light.
    const auto dark = [&](int row, int column) {
        row -= kQuietModules;
        column -= kQuietModules;
        return row >= 0 && row < width && column >= 0 && column < width &&
               modules[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    };
    std::vector<std::string> lines;
    // When the side is odd, the last line's lower row lies outside and reads light.
    for (int row = 0; row < side; row += 2) {
        // Black foreground on a white background, reset at each line's end, so the code reads the
        // same on a dark terminal.
        std::string line = colours ? "\x1b[30;47m" : "";
        for (int column = 0; column < side; ++column) {
            const bool upper = dark(row, column);
            const bool lower = dark(row + 1, column);
            line += upper && lower ? "█" : upper ? "▀" : lower ? "▄" : " ";
        }
        if (colours) line += "\x1b[0m";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace velmo
