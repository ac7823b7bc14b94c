// Pictures of windows for a person to look at: a test saves them when
// VELMO_TEST_SCREENSHOTS names a folder, and does nothing otherwise.
#pragma once

#include <QString>
#include <QWidget>

namespace velmo::test {

inline void keepScreenshot(QWidget& window, const char* name) {
    const QByteArray folder = qgetenv("VELMO_TEST_SCREENSHOTS");
    if (folder.isEmpty()) return;
    window.grab().save(QString::fromUtf8(folder) + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

}  // namespace velmo::test
