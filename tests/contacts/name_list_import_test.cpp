/*
 * Tests importNameList, which reads a chosen tab-separated file into the zombie view's rows and
 * count caption, or keeps both and shows one message. The ZombieView fixture starts with one row
 * and a count of 1, so a refused import can be seen to keep them. Its import writes the bytes to
 * list.txt and hands the path to importNameList through a callback. The cases cover GB18030
 * against UTF-8, byte-order marks, line ends, empty, binary and comma-separated files, and a
 * cancelled or unreadable choice.
 */
#include "contacts/name_list_import.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/program_state.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

// The zombie view's nickname and remark columns, in UTF-8.
std::vector<std::pair<std::string, std::string>> namesShown(const ListTable& rows) {
    // The first column must count from 1 whatever numbers the file gave, so the checks here also
    // pin the numbering.
    std::vector<std::pair<std::string, std::string>> names;
    for (int row = 0; row < rows.rowCount(); ++row) {
        EXPECT_EQ(rows.cell(row, 0), std::to_string(row + 1));
        names.emplace_back(toUtf8(rows.cell(row, 1)), toUtf8(rows.cell(row, 2)));
    }
    return names;
}

// A zombie view holding what a screening run left, one zombie, counted; and a file to import.
struct ZombieView {
    ZombieView() {
        // The seeded row is unticked, and the caption is set to match it.
        state.zombieRows().resetRows({{"1", "old", "remark"}}, false);
        view.setCaption(Caption::标签_僵尸粉数量, fromUtf8("僵尸粉数量：1"));
    }
    // Each call replaces list.txt, so one ZombieView can import several files.
    void import(const std::string& bytes) {
        writeTextFile(file(), bytes);
        importNameList(state, view, [this] { return file().string(); });
    }
    std::filesystem::path file() const { return dir.path() / "list.txt"; }
    std::vector<std::string> messages() const {
        std::vector<std::string> shown;
        for (const Text& message : view.messages()) shown.push_back(toUtf8(message));
        return shown;
    }

    test::TempDir dir;
    ProgramState state{RunSettings{}};
    test::RecordingView view;
};

TEST(ImportNameList, ReadsEachKindOfFileOrSaysWhyNot) {
    const std::string exported = "编号\t微信名称\t性别\t备注名称\r\n1\t张三\t男\t备注一\r\n2\t李四\t女\t备注二\r\n";
    const std::string exportedLf = "编号\t微信名称\t性别\t备注名称\n1\t张三\t男\t备注一\n2\t李四\t女\t备注二\n";
    const std::string bom = "\xEF\xBB\xBF";
    // The bytes include NULs, so the string below is built with an explicit length and keeps them.
    static const char pngStart[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10";
    const std::vector<std::pair<std::string, std::string>> bothRows = {{"张三", "备注一"}, {"李四", "备注二"}};
    const std::vector<std::pair<std::string, std::string>> kept = {{"old", "remark"}};
    const std::string empty = "该文件是空的，名单未导入。";
    const std::string noLines = "文件中没有可导入的行，名单未导入。\n"
                                "每行应以制表符分隔：编号、微信名称、性别、备注名称，与导出的名单文件相同。";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> rows;
        std::string message;  // "" for none
    };
    for (const auto& c : {
             // fromUtf8 gives the GB18030 bytes that the exports write.
             Case{"GB18030, as exported", fromUtf8(exported), bothRows, ""},
             Case{"GB18030 with LF line ends", fromUtf8(exportedLf), bothRows, ""},
             Case{"UTF-8 with a byte-order mark", bom + exported, bothRows, ""},
             Case{"UTF-8 without one", exported, bothRows, ""},
             Case{"UTF-8 with LF line ends", exportedLf, bothRows, ""},
             // 隆 is C2 A1 in GB18030, which is also UTF-8 (for ¡): the whole file decides.
             Case{"GB18030 whose first name could be UTF-8", fromUtf8("1\t隆\t男\t备注一\r\n2\t李四\t女\t备注二\r\n"),
                  {{"隆", "备注一"}, {"李四", "备注二"}}, ""},
             Case{"ASCII only", "1\tBob\tM\tR-Bob\n", {{"Bob", "R-Bob"}}, ""},
             Case{"empty", "", kept, empty},
             Case{"blank lines after a byte-order mark", bom + "\r\n\r\n", kept, empty},
             Case{"binary", std::string(pngStart, sizeof pngStart - 1), kept,
                  "该文件不是文本文件，名单未导入。"},
             Case{"comma-separated", "1,张三,男,备注一\r\n2,李四,女,备注二\r\n", kept, noLines},
             Case{"the header alone", fromUtf8("编号\t微信名称\t性别\t备注名称\r\n"), kept, noLines},
         }) {
        SCOPED_TRACE(c.what);
        ZombieView zombies;
        zombies.import(c.bytes);
        EXPECT_EQ(namesShown(zombies.state.zombieRows()), c.rows);
        // The caption always counts the rows shown, so a refused import leaves it at 1.
        EXPECT_EQ(toUtf8(zombies.view.caption(Caption::标签_僵尸粉数量)), "僵尸粉数量：" + std::to_string(c.rows.size()));
        EXPECT_EQ(zombies.messages(), c.message.empty() ? std::vector<std::string>() : std::vector{c.message});
    }
}

TEST(ImportNameList, ShowsNicknameAndRemarkOfEachDataLine) {
    ZombieView zombies;
    // The header, the blank line and the two-field line give no row. The three-field line uses its
    // third field as the remark. The five-field line with a control byte is kept, and rows are
    // numbered 1 to 3 afresh.
    zombies.import(fromUtf8("编号\t微信名称\t性别\t备注名称\r\n"
                    "1\t张三\t男\tA0000Tarsel检测僵尸0001\r\n"
                    "\r\n"
                    "only\ttwo\r\n"
                    "7\t李四\t女\r\n"
                    "9\tbinary\x01\t?\tx\ty"));
    const ListTable& rows = zombies.state.zombieRows();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(toUtf8(rows.cell(0, 0)), "1");
    EXPECT_EQ(toUtf8(rows.cell(0, 1)), "张三");
    EXPECT_EQ(toUtf8(rows.cell(0, 2)), "A0000Tarsel检测僵尸0001");
    EXPECT_EQ(toUtf8(rows.cell(1, 0)), "2");
    EXPECT_EQ(toUtf8(rows.cell(1, 2)), "女");  // three fields: the third stands in for the remark
    // The text is ASCII, so the raw cell is compared without converting it.
    EXPECT_EQ(rows.cell(2, 1), "binary\x01");

    // Cancelling the dialog keeps the list, and so does a chosen file that cannot be read.
    importNameList(zombies.state, zombies.view, [] { return std::string(); });
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_TRUE(zombies.messages().empty());
    // A chosen file that cannot be read keeps the rows and shows one message.
    importNameList(zombies.state, zombies.view, [&zombies] { return (zombies.dir.path() / "missing.txt").string(); });
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(zombies.messages(), std::vector<std::string>{"无法读取该文件，名单未导入。"});
}

TEST(ImportNameList, ReadsLinesEndedByLfAsWellAsCrLf) {
    struct Case {
        const char* what;
        const char* file;
    };
    // Without a sex column, the second field is the nickname and the third the remark. The
    // three-field header starting with 编号 is skipped like the full one.
    for (const auto& c : {Case{"CR LF", "1\t张三\t备注一\r\n2\t李四\t备注二\r\n"},
                          Case{"LF", "1\t张三\t备注一\n2\t李四\t备注二\n"},
                          Case{"mixed, the last line unended", "1\t张三\t备注一\n2\t李四\t备注二"},
                          Case{"LF with the header and a blank line",
                               "编号\t微信名称\t备注名称\n\n1\t张三\t备注一\r\n2\t李四\t备注二\n"}}) {
        ZombieView zombies;
        zombies.import(fromUtf8(c.file));
        const ListTable& rows = zombies.state.zombieRows();
        ASSERT_EQ(rows.rowCount(), 2) << c.what;
        EXPECT_EQ(toUtf8(rows.cell(0, 1)), "张三") << c.what;
        EXPECT_EQ(toUtf8(rows.cell(0, 2)), "备注一") << c.what;
        EXPECT_EQ(toUtf8(rows.cell(1, 1)), "李四") << c.what;
        EXPECT_EQ(toUtf8(rows.cell(1, 2)), "备注二") << c.what;
    }
}

}  // namespace
}  // namespace velmo
