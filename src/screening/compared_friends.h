// A finished run's comparison with the run before, laid over the friend list
// as it stands: the journal knows friends by their keys as the run began, the
// exports by their UserNames now.
#pragma once

#include "core/run_journal_port.h"

namespace velmo {

class ProgramState;

void noteComparedFriends(ProgramState& state, const RunComparison& comparison);

}  // namespace velmo
