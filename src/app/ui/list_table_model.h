// Shows a core-owned ListTable in a list view: cell texts (results worded), and a tick box in
// the first column that the user can toggle. The table's change signals arrive
// queued on the GUI thread; the row count the view sees changes only then.
// Changed rows are redrawn at the GUI queue's pace, all of them at once: a
// screening run changes a row for every friend, far faster than an eye reads.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <limits>

namespace velmo {

class ListTable;

class ListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ListTableModel(ListTable& table, QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void onRowsReset(int rowCount);
    void onRowsChanged(int firstRow, int lastRow);
    void showChangedRows();

    ListTable& table_;
    QStringList headers_;
    int rowCount_ = 0;
    // The rows changed since they were last shown; none when first > last.
    int changedFirst_ = std::numeric_limits<int>::max();
    int changedLast_ = -1;
    QTimer pacer_;
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace velmo
