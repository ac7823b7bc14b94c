// "velmo-cli check": the window's road from the QR login to the run's summary,
// driven as a user would from a thread of its own while the main thread runs
// the event loop, then the results written as asked.
#pragma once

#include "cli/cli_arguments.h"
#include "cli/exit_status.h"

namespace velmo {

class Interrupts;
class TerminalOutput;

ExitStatus runCheckCommand(const CheckArguments& arguments, TerminalOutput& output, Interrupts& interrupts);

}  // namespace velmo
