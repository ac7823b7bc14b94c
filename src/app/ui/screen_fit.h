// Windows laid out for a desktop of common size can be larger than a small
// screen, or any screen at a large scale; they are made to fit the screen they open on.
#pragma once

class QWidget;

namespace velmo {

// Shrinks a window larger than the available area of its screen, leaving room for the
// window manager's frame, and moves it to that area's corner. A window that fits is left alone.
void fitIntoScreen(QWidget& window);

}  // namespace velmo
