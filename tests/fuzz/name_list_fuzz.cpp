// "导入名单" on any file: each row is its number, a name and a remark, none
// holding a tab or a line break. A fan list as the export writes it, with any
// names and remarks, is read back row by row.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <filesystem>

#include "contacts/exports.h"
#include "contacts/name_list_import.h"
#include "fuzz/fuzz_check.h"
#include "text/text_files.h"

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

    // The rows "导入名单" shows for `content`.
    NameList import(std::string_view content) {
        writeTextFile(path_, content);
        NameList list = readNameList(path_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return list;
    }

private:
    std::filesystem::path path_;
};

void checkAnyFile(NameListFile& file, std::string_view content) {
    const NameList list = file.import(content);
    check(list.rows.empty() != (list.problem == NameListProblem::none), "rows and a reason for none, or neither");
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        check(list.rows[row].size() == 3, "a row without three cells");
        check(list.rows[row][0] == std::to_string(row + 1), "a row's number is not its place");
        for (const std::size_t column : {1, 2}) {
            check(list.rows[row][column].find_first_of("\t\n") == Text::npos, "a cell holds a tab or a line break");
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
    const NameList list = file.import(fanListText(fans, 0));
    check(list.rows.size() == fans.size(), "an exported fan list reads back with another row count");
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        const ContactRecord& fan = fans[row];
        check(list.rows[row][1] == fan.nickName && list.rows[row][2] == fan.remarkName,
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
