#include "app/ui/screen_fit.h"

#include <QScreen>
#include <QWidget>

namespace velmo {

void fitIntoScreen(QWidget& window) {
    const QWidget* owner = window.parentWidget() != nullptr ? window.parentWidget()->window() : &window;
    const QScreen* shownOn = owner->screen();
    if (shownOn == nullptr) return;
    const QRect available = shownOn->availableGeometry();
    // Room for a window manager's frame, which is not known before the window is shown.
    const QSize frame(16, 40);
    const QSize fitting = window.size().boundedTo(available.size() - frame);
    if (fitting == window.size()) return;
    window.resize(fitting);
    window.move(available.topLeft());
}

}  // namespace velmo
