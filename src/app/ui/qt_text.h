// Texts cross into Qt only here: the core's GB18030 bytes become QString and back.
#pragma once

#include <QString>

#include "text/text_ops.h"

namespace velmo {

QString qText(const Text& text);
Text fromQString(const QString& text);

}  // namespace velmo
