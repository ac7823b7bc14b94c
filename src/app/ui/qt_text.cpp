/*
 * Converts Text to QString and back, passing through UTF-8 each way.
 */
#include "app/ui/qt_text.h"

#include "text/code_pages.h"

namespace velmo {

QString qText(const Text& text) { return QString::fromStdString(toUtf8(text)); }

Text fromQString(const QString& text) { return fromUtf8(text.toStdString()); }

}  // namespace velmo
