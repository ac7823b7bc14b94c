// Velmo's icon, the same pictures the desktop entry shows.
#pragma once

#include <QIcon>

namespace velmo {

// Every size the icon is drawn in, so title and task bars need no scaling.
QIcon velmoIcon();

}  // namespace velmo
