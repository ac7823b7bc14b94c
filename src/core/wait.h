// The one delay routine of the program: a sleep that a stop ends at once. Only
// workers wait; the window's thread hands its waiting work to a background task.
#pragma once

#include <stop_token>

namespace velmo {

// Multiplies every wait and pacing delay (VELMO_TIME_SCALE); tests and the demo shrink them.
void setTimeScale(double scale);
double timeScale();

// Returns true when the (scaled) time has passed, false when stopped first.
bool waitFor(int milliseconds, std::stop_token stop = {});

}  // namespace velmo
