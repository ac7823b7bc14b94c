// What "--demo" prepares besides the simulated service: waits short enough
// for the whole road to run in a couple of minutes, and a few texts to send
// when the run directory has none yet.
#pragma once

namespace velmo {

// Call before the program reads its settings.
void prepareDemo();

}  // namespace velmo
