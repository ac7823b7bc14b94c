// The export files byte for byte, the message that confirms or refuses each
// write, and a zombie list read back by the import.

#include "contacts/exports.h"
#include "core/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "contacts/name_list_import.h"
#include "core/program_state.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

// Designated initializers must follow ContactRecord's member order, so any new field has to be
// placed to match it.
ContactRecord person(const char* nick, const char* sex, const char* remark, int zombie,
                     const char* province = "", const char* alias = "") {
    return {.nickName = fromUtf8(nick), .alias = alias, .sex = fromUtf8(sex), .province = fromUtf8(province),
            .remarkName = fromUtf8(remark), .zombieState = zombie};
}

// One friend has a province and an alias, the second is the only zombie (zombieState 1), and the
// third has neither a remark nor an alias.
const std::vector<ContactRecord> kFriends{person("张三", "男", "老张", 0, "广东", "zs01"),
                                          person("李四", "女", "A0000Tarsel检测僵尸0001", 1),
                                          person("王五", "未知", "", 0, "北京")};

TEST(ExportTexts, FollowTheFileLayoutsByteForByte) {
    struct Case {
        const char* name;
        Text text;
        std::string utf8;
    };
    // fanListText keeps only records whose zombieState matches and numbers them from 1. Its rows
    // are joined by CR LF with nothing after the last, so with no match it is the bare header. The
    // details and group-member texts end every line, the header included, with CR LF, and the
    // group header has an empty sixth column.
    for (const auto& c : {
             Case{"fans", fanListText(kFriends, 0),
                  "编号\t微信名称\t性别\t备注名称\r\n1\t张三\t男\t老张\r\n2\t王五\t未知\t"},
             Case{"zombies", fanListText(kFriends, 1),
                  "编号\t微信名称\t性别\t备注名称\r\n1\t李四\t女\tA0000Tarsel检测僵尸0001"},
             Case{"no zombie", fanListText({kFriends[0]}, 1), "编号\t微信名称\t性别\t备注名称"},
             Case{"friend details", friendDetailsText(kFriends),
                  "编号\t地区\t微信号\t昵称\t性别\t备注名称\r\n1\t广东\tzs01\t张三\t男\t老张\r\n"
                  "2\t\t\t李四\t女\tA0000Tarsel检测僵尸0001\r\n3\t北京\t\t王五\t未知\t\r\n"},
             Case{"no friend", friendDetailsText({}), "编号\t地区\t微信号\t昵称\t性别\t备注名称\r\n"},
             Case{"group members", groupMemberText({kFriends[0], kFriends[2]}),
                  "编号\t地区\t微信号\t昵称\t性别\t\r\n1\t广东\tzs01\t张三\t男\t\r\n2\t北京\t\t王五\t未知\t\r\n"},
             Case{"no member", groupMemberText({}), "编号\t地区\t微信号\t昵称\t性别\t\r\n"},
         }) {
        // The comparison is made in the export's own encoding, by converting the expected UTF-8
        // with fromUtf8.
        EXPECT_EQ(c.text, fromUtf8(c.utf8)) << c.name;
    }
}

class Exports : public ::testing::Test {
protected:
    // dir_ is declared before state_, so the temporary directory exists before state_ is built
    // with it as its run directory.
    Exports() : state_(RunSettings{.runDir = dir_.path()}) { state_.contacts().replace(PackedContacts(kFriends), {}); }
    Bytes file(const char* name) { return readFileBytes(dir_.path() / name); }

    test::TempDir dir_;
    ProgramState state_;
    test::RecordingView view_;
};

// Each export writes over a 10000-byte older file. A result under 300 bytes shows the file was
// replaced rather than overwritten in place, and no ".velmo-tmp" file may be left beside it. The
// details and group-member messages have a backslash before the name, and the test pins that exact
// text.
TEST_F(Exports, ReplaceTheirFileAndSaySo) {
    struct Case {
        void (*run)(ProgramState&, MainView&);
        const char* file;
        std::string message;
    };
    for (const auto& c : {Case{exportFans, "粉丝列表.txt", "已保存到运行目录下'粉丝列表.txt'"},
                          Case{exportFriendSheet, "好友列表.csv", "已保存到运行目录下'好友列表.csv'"},
                          Case{exportZombies, "僵尸列表.txt", "已保存到运行目录下'僵尸列表.txt'"},
                          Case{exportFriendDetails, "好友信息.txt", "已保存到运行目录下'\\好友信息.txt'"}}) {
        writeTextFile(dir_.path() / c.file, std::string(10000, 'x'));  // an older, longer export
        c.run(state_, view_);
        EXPECT_EQ(toUtf8(view_.messages().back()), c.message);
        EXPECT_LT(file(c.file).size(), 300u) << c.file;
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / (std::string(c.file) + ".velmo-tmp")));
    }
    // The group-member file holds exactly groupMemberText of the members passed in.
    writeGroupMemberFile(state_, view_, {kFriends[0]});
    EXPECT_EQ(toUtf8(view_.messages().back()), "已保存到运行目录下'\\群成员信息.txt'");
    EXPECT_EQ(file("群成员信息.txt"), groupMemberText({kFriends[0]}));
}

// 好友列表.csv read back by Python's csv module, as a spreadsheet program would read it.
TEST_F(Exports, TheSheetReadsBackCellForCellInAnIndependentReader) {
    std::vector<ContactRecord> friends = kFriends;
    friends[0].nickName = fromUtf8("张,三");
    friends[1].nickName = fromUtf8("李\"四\"");
    friends[2].remarkName = fromUtf8("两\r\n行");
    friends[2].city = fromUtf8("海淀");
    friends[2].nickName = fromUtf8("=cmd|'/c calc'!A1");
    for (std::size_t i = 0; i < friends.size(); ++i) friends[i].userName = "@" + std::to_string(i);
    state_.contacts().replace(PackedContacts(friends), {});
    // Row 1 is marked as a zombie, listed as blocked, and given a notice and a comparison. This
    // fills the result, type, notice, notice time, first-found and change columns for that row
    // only.
    state_.friendRows().resetRowCount(3, true);
    state_.friendRows().setResult(1, FriendResult::zombie);
    state_.zombieList().add(friends[1].userName, friends[1].nickName, friends[1].remarkName, ZombieKind::blocked);
    constexpr std::int64_t kNoticeTime = 1765000000;
    state_.evidence().noteNotice(friends[1].userName, fromUtf8("消息已发出，但被对方拒收了。\"好\""), kNoticeTime);
    state_.evidence().noteCompared(friends[1].userName, {.change = FriendChange::added, .firstFound = kNoticeTime});
    exportFriendSheet(state_, view_);
    const Bytes sheet = file("好友列表.csv");
    // The sheet starts with a UTF-8 byte-order mark, and its header ends with CR LF.
    EXPECT_TRUE(sheet.starts_with("\xEF\xBB\xBF序号,微信名称,性别,备注名称,省份,城市,结果,类型,提示内容,提示时间,首次发现,变化\r\n"));
    const std::string script =
        "import csv,sys,json\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
        "print(json.dumps(rows, ensure_ascii=False))\n";
    writeTextFile(dir_.path() / "read.py", script);
    const std::string command = "python3 " + (dir_.path() / "read.py").string() + " " + (dir_.path() / "好友列表.csv").string() +
                                " > " + (dir_.path() / "rows.json").string();
    // This needs python3 on the PATH, and the script must exit with 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The expected times come from the same local-time helpers as the export, so the test holds in
    // any time zone.
    const std::string noticeTime = localTimeText(kNoticeTime);
    const std::string firstFound = localDateText(kNoticeTime);
    // The comma, the quotes and the CR LF inside cells come back unchanged. The cell starting with
    // "=" comes back with a leading apostrophe.
    EXPECT_EQ(std::string(readFileBytes(dir_.path() / "rows.json")),
              "[[\"序号\", \"微信名称\", \"性别\", \"备注名称\", \"省份\", \"城市\", \"结果\", \"类型\", \"提示内容\", "
              "\"提示时间\", \"首次发现\", \"变化\"], "
              "[\"1\", \"张,三\", \"男\", \"老张\", \"广东\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"], "
              "[\"2\", \"李\\\"四\\\"\", \"女\", \"A0000Tarsel检测僵尸0001\", \"\", \"\", \"僵尸\", \"拉黑\", "
              "\"消息已发出，但被对方拒收了。\\\"好\\\"\", \"" + noticeTime + "\", \"" + firstFound + "\", \"新增\"], "
              "[\"3\", \"'=cmd|'/c calc'!A1\", \"未知\", \"两\\r\\n行\", \"北京\", \"海淀\", \"\", \"\", \"\", \"\", \"\", \"\"]]\n");
}

TEST_F(Exports, AFileThatCannotBeWrittenIsReportedNotConfirmed) {
    // A folder at the target path makes the write fail. The message must then start with the
    // failure prefix, and the folder must be left where it is.
    std::filesystem::create_directory(dir_.path() / "僵尸列表.txt");  // a folder stands where the file goes
    exportZombies(state_, view_);
    EXPECT_TRUE(toUtf8(view_.messages().back()).starts_with("保存失败：")) << toUtf8(view_.messages().back());
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "僵尸列表.txt"));
}

// Only one friend has zombieState 1, so one row comes back, with its nickname in column 1 and its
// remark in column 2.
TEST_F(Exports, AZombieListReadsBackThroughTheImport) {
    exportZombies(state_, view_);
    importNameList(state_, view_, [this] { return (dir_.path() / "僵尸列表.txt").string(); });
    const ListTable& rows = state_.zombieRows();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(toUtf8(rows.cell(0, 1)), "李四");
    EXPECT_EQ(toUtf8(rows.cell(0, 2)), "A0000Tarsel检测僵尸0001");
}

}  // namespace
}  // namespace velmo
