// "velmo-cli --help": what each command does, in Chinese and in English.
#pragma once

#include <string_view>

namespace velmo {

// UTF-8, ended by a line break.
std::string_view cliHelpText();

}  // namespace velmo
