// "导入名单" on any file: each row is its number, a name and a remark, none
// holding a tab or a line break. A fan list as the export writes it, with any
// names and remarks, is read back row by row.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <filesystem>

#include "contacts/exports.h"
#include "contacts/friend_list_view.h"
#include "core/program_state.h"
#include "fuzz/fuzz_check.h"
#include "http/text_files.h"

namespace velmo {
namespace {

using fuzz::check;

// The file to import, one name per fuzzing process. It is removed after each
// import: a crash leaves nothing behind, and a new file is cheaper than a
// truncated one, which ext4 writes out on close.
class NameListFile {
public:
    NameListFile()
        : path_(std::filesystem::temp_directory_path() /
                ("velmo-fuzz-name-list-" + std::to_string(::getpid()) + ".txt")) {}

    // The zombie view's rows after importing `content`.
    const ListTable& import(std::string_view content) {
        writeTextFile(path_, content);
        importNameList(state_, [this] { return path_.string(); });
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return state_.zombieRows();
    }

private:
    std::filesystem::path path_;
    ProgramState state_{RunSettings{}};
};

void checkAnyFile(NameListFile& file, std::string_view content) {
    const ListTable& rows = file.import(content);
    for (int row = 0; row < rows.rowCount(); ++row) {
        check(rows.cell(row, 0) == std::to_string(row + 1), "a row's number is not its place");
        for (const int column : {1, 2}) {
            check(rows.cell(row, column).find_first_of("\t\n") == Text::npos, "a cell holds a tab or a line break");
        }
    }
}

void checkExportedList(NameListFile& file, FuzzedDataProvider& input) {
    std::vector<ContactRecord> fans;
    while (input.remaining_bytes() > 0) {
        ContactRecord& fan = fans.emplace_back();
        for (Text* field : {&fan.nickName, &fan.sex, &fan.remarkName}) {
            *field = input.ConsumeRandomLengthString(32);
            std::erase_if(*field, [](char c) { return c == '\t' || c == '\r' || c == '\n' || c == '\0'; });
        }
    }
    const ListTable& rows = file.import(fanListText(fans, 0));
    check(rows.rowCount() == static_cast<int>(fans.size()), "an exported fan list reads back with another row count");
    for (int row = 0; row < rows.rowCount(); ++row) {
        const ContactRecord& fan = fans[static_cast<std::size_t>(row)];
        check(rows.cell(row, 1) == fan.nickName && rows.cell(row, 2) == fan.remarkName,
              "an exported fan reads back with another name or remark");
    }
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static velmo::NameListFile file;
    velmo::checkAnyFile(file, velmo::fuzz::bytesOf(data, size));
    FuzzedDataProvider input(data, size);
    velmo::checkExportedList(file, input);
    return 0;
}
