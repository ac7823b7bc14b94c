// Reading back a QR code velmo-cli drew with half-block characters: the
// module grid, its quiet zone cut off, to compare with libqrencode's.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace velmo::test {

// Display cells of a line of half blocks and spaces.
inline std::size_t cellsOf(const std::string& line) { return static_cast<std::size_t>(QString::fromStdString(line).size()); }

inline std::vector<std::vector<bool>> modulesDrawn(const std::vector<std::string>& lines) {
    std::vector<std::vector<bool>> grid;
    for (const std::string& line : lines) {
        std::vector<bool> upper;
        std::vector<bool> lower;
        for (const QChar c : QString::fromStdString(line)) {
            upper.push_back(c == u'█' || c == u'▀');
            lower.push_back(c == u'█' || c == u'▄');
        }
        grid.push_back(upper);
        grid.push_back(lower);
    }
    // The quiet zone: the light rows and columns around the code.
    const auto lightRow = [](const std::vector<bool>& row) { return std::find(row.begin(), row.end(), true) == row.end(); };
    while (!grid.empty() && lightRow(grid.back())) grid.pop_back();
    while (!grid.empty() && lightRow(grid.front())) grid.erase(grid.begin());
    if (grid.empty()) return grid;
    std::size_t left = grid.front().size();
    std::size_t right = 0;
    for (const auto& row : grid) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (!row[i]) continue;
            left = std::min(left, i);
            right = std::max(right, i + 1);
        }
    }
    for (auto& row : grid) row = std::vector<bool>(row.begin() + static_cast<long>(left), row.begin() + static_cast<long>(right));
    return grid;
}

}  // namespace velmo::test
