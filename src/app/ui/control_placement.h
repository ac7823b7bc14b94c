// Puts a control at its place in the reference layout, under its program
// name, announced to screen readers by its caption (or its name where it has none).
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace velmo {

template <typename Widget>
Widget* place(Widget* widget, const QString& name, const QString& accessibleName, const QRect& geometry) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessibleName);
    widget->setGeometry(geometry);
    return widget;
}

template <typename Widget>
Widget* captioned(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry) {
    return place(new Widget(caption, parent), name, caption, geometry);
}

}  // namespace velmo
