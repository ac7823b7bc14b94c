// "导入名单": a tab-separated name list, such as the fan and zombie lists the
// program exports, shown in the zombie list view.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

class MainView;
class ProgramState;

// Why a file gave no row.
enum class NameListProblem { none, unreadable, empty, notText, noDataLines };

struct NameList {
    std::vector<std::vector<Text>> rows;              // its number from 1, the nickname, the remark
    NameListProblem problem = NameListProblem::none;  // none exactly when there are rows
};

// Why a file gave no row, in the words of the box that says so; "" for none.
Text nameListProblemText(NameListProblem problem);

// The file's rows: one for each line of more than two tab-separated fields but
// the header. The file may be in UTF-8 or in the program's code page, its lines
// ended by CR LF or LF.
NameList readNameList(const std::filesystem::path& path);

// Replaces the zombie view with the rows of the file `chooseFile` names and
// shows their count. "" (cancelled) leaves the view as it was, and so does a
// file without rows, after a message that says why.
void importNameList(ProgramState& state, MainView& view, const std::function<std::string()>& chooseFile);

}  // namespace velmo
