// The rows of a report list view with a tick per row, owned by the core:
// cell texts and ticks. Any thread may read or write it; the window shows it
// through a model that listens to the signals below (queued to the GUI thread).
#pragma once

#include <QObject>

#include <mutex>
#include <vector>

#include "http/text_ops.h"

namespace velmo {

class ListTable : public QObject {
    Q_OBJECT
public:
    explicit ListTable(int columnCount, QObject* parent = nullptr);

    int columnCount() const { return columnCount_; }
    int rowCount() const;
    void clear();
    // Replaces every row at once; missing cells are empty.
    void resetRows(std::vector<std::vector<Text>> rows, bool ticked);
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
    struct Row {
        std::vector<Text> cells;
        bool ticked = false;
    };
    void emitAllChanged(int rowCount);

    const int columnCount_;
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
};

template <class TickOf>
void ListTable::setTicks(TickOf&& tickOf) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        count = static_cast<int>(rows_.size());
        for (int row = 0; row < count; ++row) rows_[static_cast<std::size_t>(row)].ticked = tickOf(row);
    }
    emitAllChanged(count);
}

}  // namespace velmo
