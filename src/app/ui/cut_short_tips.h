// A list cell too narrow for its text shows it cut short with "…"; hovering
// over it shows the whole text as a tooltip.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace velmo {

class CutShortTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the cell at `index`, as the view draws it now, cuts its text short.
    bool cutsShort(const QAbstractItemView* view, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// Gives the view's cells such tips.
void showCutShortTextAsTips(QAbstractItemView* view);

}  // namespace velmo
