// The font all Velmo windows are laid out for.
#pragma once

#include <QFont>

namespace velmo {

// Positions are absolute, so a desktop font of another size would clip captions;
// the Simplified Chinese face comes first so Han characters never take their Japanese shapes.
QFont windowFont();

}  // namespace velmo
