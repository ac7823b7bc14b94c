/*
 * Turns a tab-separated name list into rows for the zombie view. readNameList takes a file's bytes
 * through checks, conversion by fileTextToGbk and line splitting, and when no row results it names
 * the reason. importNameList asks for a path, reads the file, then either shows that reason or
 * replaces the zombie list and its count caption.
 */
#include "contacts/name_list_import.h"

#include "core/main_view.h"
#include "core/program_state.h"
#include "core/zombie_count.h"
#include "text/code_pages.h"
#include "text/text_files.h"

namespace velmo {

Text nameListProblemText(NameListProblem problem) {
    switch (problem) {
        case NameListProblem::none: break;
        case NameListProblem::unreadable: return fromUtf8("无法读取该文件，名单未导入。");
        case NameListProblem::empty: return fromUtf8("该文件是空的，名单未导入。");
        case NameListProblem::notText: return fromUtf8("该文件不是文本文件，名单未导入。");
        case NameListProblem::noDataLines:
            return fromUtf8("文件中没有可导入的行，名单未导入。\n"
                            "每行应以制表符分隔：编号、微信名称、性别、备注名称，与导出的名单文件相同。");
    }
    return {};
}

NameList readNameList(const std::filesystem::path& path) {
    const Bytes bytes = readFileBytes(path);
    if (bytes.empty()) {
        std::error_code error;
        // No bytes may mean an empty file or a failed read: is_empty tells them apart, and an
        // error from it counts as unreadable.
        const bool emptyFile = std::filesystem::is_empty(path, error) && !error;
        return {.problem = emptyFile ? NameListProblem::empty : NameListProblem::unreadable};
    }
    // No text in either code page holds a zero byte.
    if (bytes.find('\0') != Bytes::npos) return {.problem = NameListProblem::notText};

    static const Text header = fromUtf8("编号");
    const Text content = fileTextToGbk(bytes);
    NameList list;
    for (const auto line : splitLines(content)) {
        const auto fields = splitText(line, "\t");
        // Lines of two or fewer fields, and the header line, give no row.
        if (fields.size() <= 2 || fields[0] == header) continue;
        // A three-field line has no remark; its third field stands in for it.
        const auto remark = fields.size() > 3 ? fields[3] : fields[2];
        // Rows are renumbered from 1 whatever the file's own numbers: lines numbered 5 and 9
        // become rows 1 and 2.
        list.rows.push_back({std::to_string(list.rows.size() + 1), Text(fields[1]), Text(remark)});
    }
    if (list.rows.empty()) {
        // A file of only spaces, tabs and line breaks counts as empty rather than as lacking data
        // lines.
        const bool blank = content.find_first_not_of(" \t\r\n") == Text::npos;
        list.problem = blank ? NameListProblem::empty : NameListProblem::noDataLines;
    }
    return list;
}

void importNameList(ProgramState& state, MainView& view, const std::function<std::string()>& chooseFile) {
    // Cancelling the dialog keeps the list the user had.
    const std::string path = chooseFile();
    if (path.empty()) return;
    NameList list = readNameList(path);
    if (list.problem != NameListProblem::none) {
        view.showMessage(nameListProblemText(list.problem));
        return;
    }
    // The count is taken before the rows are moved away.
    const int count = static_cast<int>(list.rows.size());
    state.zombieList().replaceWithImported(std::move(list.rows));
    view.setCaption(Caption::标签_僵尸粉数量, zombieCountCaption(count));
}

}  // namespace velmo
