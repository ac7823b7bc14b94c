// The rows of a report list view with a tick per row, owned by the core:
// cell texts and ticks, and for the friend list a result per row. Any thread may read or write it; the window shows it
// through a model that listens to the signals below (queued to the GUI thread).
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/friend_result.h"
#include "text/text_ops.h"

namespace velmo {

class ListTable : public QObject {
    Q_OBJECT
public:
    // Gives a computed cell's text; called without the table's lock held.
    using CellOf = std::function<Text(int row, int column)>;

    explicit ListTable(int columnCount, QObject* parent = nullptr);
    // The first `computedColumns` columns show data kept elsewhere: `cellOf`
    // gives their cells when they are read, and the table stores only its ticks
    // and its other columns. Setting a computed cell changes nothing.
    ListTable(int columnCount, int computedColumns, CellOf cellOf, QObject* parent = nullptr);
    // As above, with the last column showing each row's result, which the table keeps as a value: its
    // cells read empty, and the view words the value.
    struct WithResults {};
    ListTable(int columnCount, int computedColumns, CellOf cellOf, WithResults, QObject* parent = nullptr);

    int columnCount() const { return columnCount_; }
    int rowCount() const;
    void clear();
    // Replaces every row at once; missing cells are empty.
    void resetRows(std::vector<std::vector<Text>> rows, bool ticked);
    // Replaces every row by `count` rows whose stored cells are empty.
    void resetRowCount(int count, bool ticked);
    // Adds a row at the end whose first cell is its number, counted from 1,
    // followed by `laterCells`; the row count after it.
    int appendNumberedRow(std::vector<Text> laterCells, bool ticked);
    Text cell(int row, int column) const;
    void setCell(int row, int column, const Text& text);
    // The column showing the results; -1 when the table keeps none.
    int resultColumn() const { return resultColumn_; }
    FriendResult result(int row) const;
    void setResult(int row, FriendResult result);
    // Sets the result unless it is `kept` at that moment.
    void setResultUnless(int row, FriendResult result, FriendResult kept);
    // Sets the result of every row.
    void fillResults(FriendResult result);
    // How many rows hold `result`.
    int countResults(FriendResult result) const;
    std::vector<FriendResult> results() const;
    // The data behind the computed cells of these rows changed: the view reads them again.
    void showChangedRows(int firstRow, int lastRow);
    bool ticked(int row) const;
    void setTicked(int row, bool ticked);
    void setAllTicked(bool ticked);
    // Sets the tick of each row in turn from `tickOf(row)`, which must not call back into the table.
    template <class TickOf>
    void setTicks(TickOf&& tickOf);
    std::vector<bool> ticks() const;
    int tickedCount() const;
    std::vector<Text> column(int column) const;

Q_SIGNALS:
    // Emitted from the thread that made the change.
    void rowsReset(int rowCount);
    void rowsChanged(int firstRow, int lastRow);

private:
    void emitAllChanged(int rowCount);
    bool isRow(int row) const { return row >= 0 && static_cast<std::size_t>(row) < ticks_.size(); }
    bool isComputed(int column) const { return column >= 0 && column < computedColumns_; }
    bool isStored(int column) const {
        return column >= computedColumns_ && column < columnCount_ && column != resultColumn_;
    }
    int storedColumns() const { return columnCount_ - computedColumns_ - (resultColumn_ >= 0 ? 1 : 0); }
    // Where a stored cell lies in `cells_`.
    std::size_t cellIndex(int row, int column) const;
    // Appends a row from all its cells; under the lock.
    void storeRow(std::vector<Text> cells, bool ticked);

    const int columnCount_;
    const int computedColumns_ = 0;
    const CellOf cellOf_;
    const int resultColumn_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> ticks_;  // one per row
    std::vector<FriendResult> results_;  // one per row where the table keeps results
    std::vector<Text> cells_;          // the stored columns, row after row
};

template <class TickOf>
void ListTable::setTicks(TickOf&& tickOf) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        count = static_cast<int>(ticks_.size());
        for (int row = 0; row < count; ++row) ticks_[static_cast<std::size_t>(row)] = tickOf(row) ? 1 : 0;
    }
    emitAllChanged(count);
}

}  // namespace velmo
