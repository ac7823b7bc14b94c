// The rows of a report list view with a tick per row, owned by the core:
// cell texts and ticks. Any thread may read or write it; the window shows it
// through a model that listens to the signals below (queued to the GUI thread).
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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
    // Sets the cell unless it reads `kept` at that moment.
    void setCellUnless(int row, int column, const Text& text, const Text& kept);
    // Sets that column of every row.
    void fillColumn(int column, const Text& text);
    // How many rows read `text` in that column.
    int countCells(int column, const Text& text) const;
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
    bool isStored(int column) const { return column >= computedColumns_ && column < columnCount_; }
    // Where a stored cell lies in `cells_`.
    std::size_t cellIndex(int row, int column) const;
    // Appends a row from all its cells; under the lock.
    void storeRow(std::vector<Text> cells, bool ticked);

    const int columnCount_;
    const int computedColumns_ = 0;
    const CellOf cellOf_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> ticks_;  // one per row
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
