#include "app/ui/growth_layout.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace velmo {

GrowthLayout::GrowthLayout(QWidget* area, QSize designSize) : QObject(area), designSize_(designSize) {
    area->installEventFilter(this);
}

void GrowthLayout::add(QWidget* control, Growth growth) {
    placed_.push_back({control, control->geometry(), growth});
}

void GrowthLayout::addList(QTreeView* list, Growth growth) {
    add(list, growth);
    listColumns_.push_back({.list = list, .designListWidth = std::max(1, list->width())});
}

bool GrowthLayout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) apply(static_cast<QWidget*>(watched)->size());
    return QObject::eventFilter(watched, event);
}

void GrowthLayout::apply(QSize size) {
    // Widths are taken before the lists change size: a header stretches its last column at once.
    for (ListColumns& columns : listColumns_) {
        if (columns.list.isNull() || columns.widened) continue;
        // At its design width a list's columns are as set, or as the user dragged them.
        const QHeaderView* header = columns.list->header();
        columns.designWidths.clear();
        for (int column = 0; column < header->count(); ++column) columns.designWidths.push_back(header->sectionSize(column));
    }
    // Smaller than the design never squeezes a control: the area scrolls instead.
    const int dx = std::max(0, size.width() - designSize_.width());
    const int dy = std::max(0, size.height() - designSize_.height());
    const auto share = [](int growth, double part) { return static_cast<int>(std::lround(growth * part)); };
    for (const Placed& p : placed_) {
        if (p.control.isNull()) continue;
        const QRect& g = p.designGeometry;
        p.control->setGeometry(g.x() + share(dx, p.growth.moveX), g.y() + share(dy, p.growth.moveY),
                               g.width() + share(dx, p.growth.growX), g.height() + share(dy, p.growth.growY));
    }
    for (ListColumns& columns : listColumns_) {
        if (columns.list.isNull()) continue;
        const double factor = std::max(1.0, static_cast<double>(columns.list->width()) / columns.designListWidth);
        columns.widened = factor > 1.0;
        QHeaderView* header = columns.list->header();
        // A stretching last column takes what is left, so the columns never outgrow the list.
        const std::size_t sized = columns.designWidths.size() - (header->stretchLastSection() && !columns.designWidths.empty() ? 1 : 0);
        for (std::size_t column = 0; column < sized; ++column) {
            header->resizeSection(static_cast<int>(column), static_cast<int>(std::lround(columns.designWidths[column] * factor)));
        }
    }
}

}  // namespace velmo
