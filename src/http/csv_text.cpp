/*
 * Builds one CSV record. A cell holding a comma, quote, CR or LF is wrapped in quotes with its
 * inner quotes doubled, so a"b becomes "a""b". The record ends with CRLF.
 */
#include "http/csv_text.h"

namespace velmo {

std::string csvRecord(const std::vector<std::string>& cells) {
    std::string record;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) record += ',';
        const std::string& cell = cells[i];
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
