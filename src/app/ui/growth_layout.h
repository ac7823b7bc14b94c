// Keeps controls laid out in pixels for a client area of one size exactly where
// they are at that size, and, when the area is made larger, moves or stretches
// each by its shares of the growth: the lists take the room, the controls around
// them keep their places relative to them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

class QTreeView;

namespace velmo {

// Shares of the area's growth, from 0 to 1: `moveX` of the extra width moves the
// control right, `growX` of it widens the control; the same down the height.
struct Growth {
    double moveX = 0;
    double moveY = 0;
    double growX = 0;
    double growY = 0;
};

class GrowthLayout : public QObject {
public:
    // Watches `area`, whose controls are laid out for `designSize`.
    GrowthLayout(QWidget* area, QSize designSize);

    // The control's present geometry is its place at the design size.
    void add(QWidget* control, Growth growth);
    // A list whose columns widen with it, each keeping its share of the width.
    void addList(QTreeView* list, Growth growth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> control;
        QRect designGeometry;
        Growth growth;
    };
    void apply(QSize size);

    QSize designSize_;
    std::vector<Placed> placed_;
    struct ListColumns {
        QPointer<QTreeView> list;
        int designListWidth = 1;
        std::vector<int> designWidths;
        bool widened = false;
    };
    std::vector<ListColumns> listColumns_;
};

}  // namespace velmo
