// An output file named on velmo-cli's command line: "-" is standard output,
// anything else is written whole under a temporary name and renamed, so a
// failure never leaves half a file.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

class TerminalOutput;

// True when written; otherwise the reason is said on standard error.
bool writeOutputFile(const std::string& name, std::string_view bytes, TerminalOutput& output);

}  // namespace velmo
