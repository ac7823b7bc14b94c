#include "core/list_table.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace velmo {

ListTable::ListTable(int columnCount, QObject* parent) : QObject(parent), columnCount_(columnCount) {}

int ListTable::rowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

void ListTable::clear() { resetRows({}, false); }

void ListTable::resetRows(std::vector<std::vector<Text>> rows, bool ticked) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        rows_.reserve(rows.size());
        for (auto& cells : rows) {
            cells.resize(static_cast<std::size_t>(columnCount_));
            rows_.push_back({std::move(cells), ticked});
        }
        count = static_cast<int>(rows_.size());
    }
    Q_EMIT rowsReset(count);
}

int ListTable::appendNumberedRow(std::vector<Text> laterCells, bool ticked) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        std::vector<Text> cells{std::to_string(rows_.size() + 1)};
        std::move(laterCells.begin(), laterCells.end(), std::back_inserter(cells));
        cells.resize(static_cast<std::size_t>(columnCount_));
        rows_.push_back({std::move(cells), ticked});
        count = static_cast<int>(rows_.size());
    }
    Q_EMIT rowsReset(count);
    return count;
}

Text ListTable::cell(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columnCount_) return {};
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void ListTable::setCell(int row, int column, const Text& text) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columnCount_) return;
        rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = text;
    }
    Q_EMIT rowsChanged(row, row);
}

void ListTable::setCellUnless(int row, int column, const Text& text, const Text& kept) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columnCount_) return;
        Text& cell = rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
        if (cell == kept) return;
        cell = text;
    }
    Q_EMIT rowsChanged(row, row);
}

void ListTable::fillColumn(int column, const Text& text) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        if (column < 0 || column >= columnCount_) return;
        for (auto& row : rows_) row.cells[static_cast<std::size_t>(column)] = text;
        count = static_cast<int>(rows_.size());
    }
    emitAllChanged(count);
}

int ListTable::countCells(int column, const Text& text) const {
    std::lock_guard lock(mutex_);
    if (column < 0 || column >= columnCount_) return 0;
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        return row.cells[static_cast<std::size_t>(column)] == text;
    }));
}

bool ListTable::ticked(int row) const {
    std::lock_guard lock(mutex_);
    return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(row)].ticked;
}

void ListTable::setTicked(int row, bool ticked) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        rows_[static_cast<std::size_t>(row)].ticked = ticked;
    }
    Q_EMIT rowsChanged(row, row);
}

void ListTable::setAllTicked(bool ticked) {
    setTicks([ticked](int) { return ticked; });
}

std::vector<bool> ListTable::ticks() const {
    std::lock_guard lock(mutex_);
    std::vector<bool> result;
    result.reserve(rows_.size());
    for (const auto& row : rows_) result.push_back(row.ticked);
    return result;
}

int ListTable::tickedCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.ticked; }));
}

std::vector<Text> ListTable::column(int column) const {
    std::lock_guard lock(mutex_);
    std::vector<Text> texts;
    if (column < 0 || column >= columnCount_) return texts;
    texts.reserve(rows_.size());
    for (const auto& row : rows_) texts.push_back(row.cells[static_cast<std::size_t>(column)]);
    return texts;
}

void ListTable::emitAllChanged(int rowCount) {
    if (rowCount > 0) Q_EMIT rowsChanged(0, rowCount - 1);
}

}  // namespace velmo
