#include "text/csv_text.h"

namespace velmo {
namespace {

bool startsLikeAFormula(const std::string& cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

}  // namespace

std::string csvRecord(const std::vector<std::string>& cells) {
    std::string record;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) record += ',';
        // A cell a spreadsheet would take for a formula (a friend may be named "=cmd|'/c calc'!A1") is
        // marked as text with a leading quote, as spreadsheet programs' own guidance says.
        const std::string cell = startsLikeAFormula(cells[i]) ? "'" + cells[i] : cells[i];
        if (cell.find_first_of(",\"\r\n") == std::string::npos) {
            record += cell;
            continue;
        }
        record += '"';
        for (const char c : cell) {
            if (c == '"') record += '"';
            record += c;
        }
        record += '"';
    }
    record += "\r\n";
    return record;
}

}  // namespace velmo
