// Shows a core-owned ListTable in a list view: cell texts, and a tick box in
// the first column that the user can toggle. The table's change signals arrive
// queued on the GUI thread; the row count the view sees changes only then.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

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

    ListTable& table_;
    QStringList headers_;
    int rowCount_ = 0;
};

}  // namespace velmo
