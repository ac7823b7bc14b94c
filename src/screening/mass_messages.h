// The texts the screening run sends: "群发信息.txt" in the run directory, one
// text per line (written with CR LF, read with LF too), in the program's code
// page (a file in UTF-8, with or without a byte-order mark, is read too). Within a line "|" divides the messages sent one after another and "\"
// stands for a line break.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

class ProgramState;

// Where the texts are kept in a run directory.
std::filesystem::path massMessageFile(const std::filesystem::path& runDir);
// The file's non-empty lines, in order.
std::vector<Text> massMessageLinesOf(std::string_view fileText);
// The file's text in the program's code page; "" when it is missing.
Text readMassMessageFile(const ProgramState& state);
// Rebuilds the program's list from the file; a missing file gives no lines.
void loadMassMessages(ProgramState& state);
// What the editor shows: the file as it is, or "你好" when it is missing or empty.
Text massEditorText(const ProgramState& state);
// Replaces the file with the editor's text and reloads the list. On an error
// the old file and list stay as they were.
std::error_code saveMassMessages(ProgramState& state, std::string_view editorText);

}  // namespace velmo
