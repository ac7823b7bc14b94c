// The desktop's notifications (org.freedesktop.Notifications on the session
// bus): a line the user sees while working in another window.
#pragma once

#include <QString>

namespace velmo {

// Sends it without waiting for an answer; nothing happens where no session bus or no such service runs.
void sendDesktopNotification(const QString& text);

}  // namespace velmo
