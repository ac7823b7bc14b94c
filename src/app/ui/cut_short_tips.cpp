/*
 * Shows a cell's whole display text as a tooltip only when the view draws that text elided.
 * helpEvent passes tooltip events on valid cells to cutsShort, which rebuilds the cell's style
 * option and measures the text against the style's text rectangle; other events go to the base
 * delegate.
 */
#include "app/ui/cut_short_tips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace velmo {

bool CutShortTips::cutsShort(const QAbstractItemView* view, const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.font = view->font();
    initStyleOption(&option, index);
    if (option.text.isEmpty()) return false;
    const QStyle* style = view->style();
    // The style elides the text to its rectangle less a margin at either side.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view) + 1;
    // E.g. a 100-pixel text rectangle with a focus margin metric of 2 leaves 100 − 2×3 = 94
    // pixels, so a 95-pixel text counts as cut short.
    return option.fontMetrics.horizontalAdvance(option.text) > textRect.width() - 2 * margin;
}

bool CutShortTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (!cutsShort(view, index)) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view, view->visualRect(index));
    return true;
}

void showCutShortTextAsTips(QAbstractItemView* view) { view->setItemDelegate(new CutShortTips(view)); }

}  // namespace velmo
