/*
 * Reads, loads and saves the screening run's texts file, turning its text into the list of
 * non-empty lines that the program state holds.
 */
#include "screening/mass_messages.h"

#include "core/program_state.h"
#include "text/code_pages.h"
#include "text/text_files.h"

namespace velmo {
std::filesystem::path massMessageFile(const std::filesystem::path& runDir) { return runDir / "群发信息.txt"; }

std::vector<Text> massMessageLinesOf(std::string_view fileText) {
    std::vector<Text> lines;
    for (const auto line : splitLines(fileText)) {
        // Blank lines are dropped, so they never become texts to send.
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

Text readMassMessageFile(const ProgramState& state) {
    // Linux editors save UTF-8; Velmo itself writes the program's code page.
    return fileTextToGbk(readTextFile(massMessageFile(state.settings().runDir)));
}

void loadMassMessages(ProgramState& state) { state.setMassMessageLines(massMessageLinesOf(readMassMessageFile(state))); }

Text massEditorText(const ProgramState& state) {
    Text content = readMassMessageFile(state);
    return content.empty() ? fromUtf8("你好") : content;
}

std::error_code saveMassMessages(ProgramState& state, std::string_view editorText) {
    const std::error_code error = replaceTextFile(massMessageFile(state.settings().runDir), editorText);
    // The list is rebuilt from the file as written, not from the editor text. It is rebuilt only
    // when the write succeeded, so a failed write leaves the old list in place.
    if (!error) loadMassMessages(state);
    return error;
}

}  // namespace velmo
