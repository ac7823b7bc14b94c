/*
 * Stores a list view's rows behind one mutex: a tick byte per row, an optional result per row, and
 * the stored columns flattened row after row in cells_, while the first computedColumns_ columns
 * come from cellOf_. Every change releases the lock before emitting rowsReset or rowsChanged, and
 * cellOf_ runs outside the lock.
 */
#include "core/list_table.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace velmo {

ListTable::ListTable(int columnCount, QObject* parent) : QObject(parent), columnCount_(columnCount) {}

ListTable::ListTable(int columnCount, int computedColumns, CellOf cellOf, QObject* parent)
    : QObject(parent), columnCount_(columnCount), computedColumns_(computedColumns), cellOf_(std::move(cellOf)) {}

// With 5 columns and 2 computed, columns 2 and 3 are stored and column 4 holds the results, so
// storedColumns() gives 2.
ListTable::ListTable(int columnCount, int computedColumns, CellOf cellOf, WithResults, QObject* parent)
    : QObject(parent),
      columnCount_(columnCount),
      computedColumns_(computedColumns),
      cellOf_(std::move(cellOf)),
      resultColumn_(columnCount - 1) {}

int ListTable::rowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(ticks_.size());
}

void ListTable::clear() { resetRows({}, false); }

// Callers check isRow and isStored first. Example with 2 stored columns starting at column 2: row
// 3, column 3 gives 3*2 + (3-2) = 7.
std::size_t ListTable::cellIndex(int row, int column) const {
    const auto stored = static_cast<std::size_t>(storedColumns());
    return static_cast<std::size_t>(row) * stored + static_cast<std::size_t>(column - computedColumns_);
}

// Resizing pads short rows with empty cells and cuts long ones, and the computed cells are
// dropped, so each row adds exactly storedColumns() texts to cells_.
void ListTable::storeRow(std::vector<Text> cells, bool ticked) {
    cells.resize(static_cast<std::size_t>(computedColumns_ + storedColumns()));
    std::move(cells.begin() + computedColumns_, cells.end(), std::back_inserter(cells_));
    ticks_.push_back(ticked ? 1 : 0);
    if (resultColumn_ >= 0) results_.push_back(FriendResult::none);
}

// Clearing and refilling under one lock means no reader sees a half-built list; the new count is
// signalled after the lock is released.
void ListTable::resetRows(std::vector<std::vector<Text>> rows, bool ticked) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        ticks_.clear();
        cells_.clear();
        results_.clear();
        ticks_.reserve(rows.size());
        cells_.reserve(rows.size() * static_cast<std::size_t>(storedColumns()));
        for (auto& cells : rows) storeRow(std::move(cells), ticked);
        count = static_cast<int>(ticks_.size());
    }
    Q_EMIT rowsReset(count);
}

void ListTable::resetRowCount(int count, bool ticked) {
    {
        std::lock_guard lock(mutex_);
        ticks_.assign(static_cast<std::size_t>(std::max(count, 0)), ticked ? 1 : 0);
        cells_.clear();
        cells_.resize(ticks_.size() * static_cast<std::size_t>(storedColumns()));
        results_.assign(resultColumn_ >= 0 ? ticks_.size() : 0, FriendResult::none);
        count = static_cast<int>(ticks_.size());
    }
    Q_EMIT rowsReset(count);
}

int ListTable::appendNumberedRow(std::vector<Text> laterCells, bool ticked) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        // The number comes from the row count under the same lock as the append, so the first row
        // reads "1" and concurrent appends get distinct numbers.
        std::vector<Text> cells{std::to_string(ticks_.size() + 1)};
        std::move(laterCells.begin(), laterCells.end(), std::back_inserter(cells));
        storeRow(std::move(cells), ticked);
        count = static_cast<int>(ticks_.size());
    }
    Q_EMIT rowsReset(count);
    return count;
}

Text ListTable::cell(int row, int column) const {
    {
        std::lock_guard lock(mutex_);
        if (!isRow(row)) return {};
        if (isStored(column)) return cells_[cellIndex(row, column)];
    }
    // cellOf_ is called after the lock is released. A column that is neither stored nor computed,
    // such as the result column, reads empty.
    return isComputed(column) ? cellOf_(row, column) : Text();
}

void ListTable::setCell(int row, int column, const Text& text) {
    {
        std::lock_guard lock(mutex_);
        if (!isRow(row) || !isStored(column)) return;
        cells_[cellIndex(row, column)] = text;
    }
    Q_EMIT rowsChanged(row, row);
}

FriendResult ListTable::result(int row) const {
    std::lock_guard lock(mutex_);
    // results_ stays empty for tables without results, so every row reads none.
    return isRow(row) && !results_.empty() ? results_[static_cast<std::size_t>(row)] : FriendResult::none;
}

void ListTable::setResult(int row, FriendResult result) {
    {
        std::lock_guard lock(mutex_);
        if (!isRow(row) || results_.empty()) return;
        results_[static_cast<std::size_t>(row)] = result;
    }
    Q_EMIT rowsChanged(row, row);
}

void ListTable::setResultUnless(int row, FriendResult result, FriendResult kept) {
    {
        std::lock_guard lock(mutex_);
        if (!isRow(row) || results_.empty()) return;
        FriendResult& held = results_[static_cast<std::size_t>(row)];
        // The check and the write share one lock, so a `kept` result set by another thread just
        // before is never overwritten.
        if (held == kept) return;
        held = result;
    }
    Q_EMIT rowsChanged(row, row);
}

void ListTable::fillResults(FriendResult result) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        // When the table keeps no results, count is 0 and no signal is sent.
        std::fill(results_.begin(), results_.end(), result);
        count = static_cast<int>(results_.size());
    }
    emitAllChanged(count);
}

int ListTable::countResults(FriendResult result) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(results_.begin(), results_.end(), result));
}

std::vector<FriendResult> ListTable::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

void ListTable::showChangedRows(int firstRow, int lastRow) { Q_EMIT rowsChanged(firstRow, lastRow); }

bool ListTable::ticked(int row) const {
    std::lock_guard lock(mutex_);
    return isRow(row) && ticks_[static_cast<std::size_t>(row)] != 0;
}

void ListTable::setTicked(int row, bool ticked) {
    {
        std::lock_guard lock(mutex_);
        if (!isRow(row)) return;
        ticks_[static_cast<std::size_t>(row)] = ticked ? 1 : 0;
    }
    Q_EMIT rowsChanged(row, row);
}

void ListTable::setAllTicked(bool ticked) {
    setTicks([ticked](int) { return ticked; });
}

std::vector<bool> ListTable::ticks() const {
    std::lock_guard lock(mutex_);
    return {ticks_.begin(), ticks_.end()};
}

int ListTable::tickedCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(ticks_.begin(), ticks_.end(), std::uint8_t{1}));
}

// Stored columns are copied under the lock. Computed ones use the row count taken under it but
// call cellOf_ afterwards. Any other column gives an empty vector.
std::vector<Text> ListTable::column(int column) const {
    std::vector<Text> texts;
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        count = static_cast<int>(ticks_.size());
        texts.reserve(ticks_.size());
        if (isStored(column)) {
            for (int row = 0; row < count; ++row) texts.push_back(cells_[cellIndex(row, column)]);
            return texts;
        }
    }
    if (isComputed(column)) {
        for (int row = 0; row < count; ++row) texts.push_back(cellOf_(row, column));
    }
    return texts;
}

// An empty table emits nothing, since its last row would be -1.
void ListTable::emitAllChanged(int rowCount) {
    if (rowCount > 0) Q_EMIT rowsChanged(0, rowCount - 1);
}

}  // namespace velmo
