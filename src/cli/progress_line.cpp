/*
 * Builds the one-line progress text: a 24-cell bar, the done/total count, the time left and the
 * current status, then cuts the UTF-8 result to the given display width, counting wide characters
 * as two cells.
 */
#include "cli/progress_line.h"

#include <QString>

#include "screening/run_confirmation.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

constexpr int kBarCells = 24;

// Cuts `text` to `columns` display cells: CJK and other wide characters take two.
std::string fitted(const std::string& text, int columns) {
    const QString wide = QString::fromStdString(text);
    QString kept;
    int used = 0;
    for (const QChar c : wide) {
        // A UTF-16 surrogate (0xD800 and up) also counts as wide, so a character beyond the BMP
        // counts two cells through its high half.
        const int cells = c.unicode() >= 0x1100 ? 2 : 1;  // wide scripts and full-width forms start there
        if (used + cells > columns) break;
        // The low half of a surrogate pair adds no cells of its own, but it is always kept, so a
        // pair is never split.
        if (!c.isLowSurrogate()) used += cells;
        kept += c;
    }
    return kept.toStdString();
}

}  // namespace

std::string progressLine(int done, int total, std::optional<int> secondsLeft, const Text& doing, int columns) {
    // Integer division rounds down: 37 of 300 gives 37*24/300 = 2 filled cells and 22 dots; a
    // total of 0 draws an empty bar.
    const int filled = total > 0 ? done * kBarCells / total : 0;
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarCells - filled), '.') + "]  " + std::to_string(done) + "/" +
                       std::to_string(total);
    if (secondsLeft) line += "  " + toUtf8(durationText(*secondsLeft));
    if (!doing.empty()) line += "  " + toUtf8(doing);
    return fitted(line, columns);
}

}  // namespace velmo
