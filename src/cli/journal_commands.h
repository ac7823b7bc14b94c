// "velmo-cli history" and "velmo-cli export": what the journal (velmo.db in
// the run directory) holds of earlier checks, without logging in.
#pragma once

#include "cli/cli_arguments.h"
#include "cli/exit_status.h"

namespace velmo {

class TerminalOutput;

ExitStatus runHistoryCommand(const HistoryArguments& arguments, TerminalOutput& output);
ExitStatus runExportCommand(const ExportArguments& arguments, TerminalOutput& output);

}  // namespace velmo
