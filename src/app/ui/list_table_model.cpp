/*
 * Adapts a ListTable to a Qt table model. Cell texts and ticks are read from the table on every
 * call, but the row count is a cached copy that changes only when a queued rowsReset arrives.
 * Queued rowsChanged signals are merged into one first-to-last range, and a single-shot timer
 * emits a single dataChanged for it no sooner than GuiThreadQueue::kPace after the last one.
 * setData writes only the first column's tick back to the table.
 */
#include "app/ui/list_table_model.h"

#include <algorithm>

#include "app/ui/gui_thread_queue.h"
#include "app/ui/qt_text.h"
#include "contacts/result_words.h"
#include "core/list_table.h"

namespace velmo {

ListTableModel::ListTableModel(ListTable& table, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), table_(table), headers_(std::move(headers)), rowCount_(table.rowCount()) {
    // Queued, so rowCount_ changes only inside beginResetModel/endResetModel on this thread, as
    // views require.
    connect(&table_, &ListTable::rowsReset, this, &ListTableModel::onRowsReset, Qt::QueuedConnection);
    connect(&table_, &ListTable::rowsChanged, this, &ListTableModel::onRowsChanged, Qt::QueuedConnection);
    pacer_.setSingleShot(true);
    connect(&pacer_, &QTimer::timeout, this, &ListTableModel::showChangedRows);
}

// The cached count, not table_.rowCount(), so the view never sees rows before the reset that
// announces them.
int ListTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int ListTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (index.column() == table_.resultColumn()) return qText(resultWord(table_.result(index.row())));
        return qText(table_.cell(index.row(), index.column()));
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return table_.ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool ListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the first column's tick is writable; any other edit reports failure and changes
    // nothing.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    table_.setTicked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags ListTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size()) {
        return headers_.at(section);
    }
    return {};
}

void ListTableModel::onRowsReset(int rowCount) {
    // The reset shows every row anew.
    changedFirst_ = std::numeric_limits<int>::max();
    changedLast_ = -1;
    beginResetModel();
    rowCount_ = rowCount;
    endResetModel();
}

void ListTableModel::onRowsChanged(int firstRow, int lastRow) {
    changedFirst_ = std::min(changedFirst_, firstRow);
    changedLast_ = std::max(changedLast_, lastRow);
    // While the timer runs, the range only widens: rows 3 and 10 changed within one pace give one
    // dataChanged over rows 3 to 10.
    if (pacer_.isActive()) return;
    const auto next = lastShown_ + GuiThreadQueue::kPace;
    // Waits until kPace after the last emit; if that moment has passed, the wait is 0 and the
    // timer fires on the next event-loop turn. Rounding up never fires early.
    pacer_.start(std::max(std::chrono::milliseconds(0),
                          std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now())));
}

void ListTableModel::showChangedRows() {
    lastShown_ = std::chrono::steady_clock::now();
    // A change queued before a reset may name rows the view no longer has.
    const int first = std::max(changedFirst_, 0);
    // Example: after a reset to 5 rows, a queued change of rows 2 to 8 is cut to 2 to 4; after a
    // reset to 0 rows, last is -1 and nothing is emitted.
    const int last = std::min(changedLast_, rowCount_ - 1);
    changedFirst_ = std::numeric_limits<int>::max();
    changedLast_ = -1;
    if (first > last) return;
    Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

}  // namespace velmo
