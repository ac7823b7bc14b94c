/*
 * Builds the text of each contact export from the stored records and writes it whole into the run
 * directory. The builders only turn records into text. fanListText keeps the records of one
 * zombieState and numbers them. The details builders number every record. friendSheetText joins
 * each friend with its result, zombie entry and stored evidence into CSV rows. Each export command
 * pairs a builder with a file name and hands both to writeExport, which reports the outcome in a
 * message box.
 */
#include "contacts/exports.h"

#include <string>

#include "contacts/result_words.h"
#include "core/local_time.h"
#include "core/main_view.h"
#include "core/program_state.h"
#include "core/save_failure.h"
#include "text/code_pages.h"
#include "text/csv_text.h"
#include "text/text_files.h"

namespace velmo {
namespace {

// Stored texts never hold a tab or a line break, so the fields go in as they are.
Text joined(std::initializer_list<std::string_view> fields) {
    Text line;
    for (const std::string_view field : fields) {
        line += field;
        line += '\t';
    }
    // Drops the tab after the last field; every caller passes at least four fields.
    line.pop_back();
    return line;
}

// Writes the file whole, replacing any old one, then says where it went, or why it could not be written.
void writeExport(ProgramState& state, MainView& view, const char* fileName, const Text& text, const char* shownName) {
    const std::error_code error = replaceTextFile(state.runPath(fileName), text);
    // On failure only the reason is shown, and no success message follows.
    if (error) {
        view.showMessage(saveFailureText(error));
        return;
    }
    view.showMessage(fromUtf8(std::string("已保存到运行目录下'") + shownName + "'"));
}

}  // namespace

Text fanListText(const std::vector<ContactRecord>& friends, int zombieState) {
    Text text = fromUtf8("编号\t微信名称\t性别\t备注名称");
    // Only kept rows advance the counter, so numbers have no gaps: friends with zombieState 0, 1,
    // 0 give a fan list numbered 1 and 2.
    int counter = 1;
    for (const ContactRecord& record : friends) {
        if (record.zombieState != zombieState) continue;
        // CR LF goes before each row, so the header carries no line end and the text ends without
        // one.
        text += "\r\n" + joined({std::to_string(counter++), record.nickName, record.sex, record.remarkName});
    }
    return text;
}

Text friendDetailsText(const std::vector<ContactRecord>& friends) {
    Text text = fromUtf8("编号\t地区\t微信号\t昵称\t性别\t备注名称\r\n");
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const ContactRecord& record = friends[i];
        text += joined({std::to_string(i + 1), record.province, record.alias, record.nickName, record.sex,
                        record.remarkName}) +
                "\r\n";
    }
    return text;
}

Text groupMemberText(const std::vector<ContactRecord>& members) {
    Text text = fromUtf8("编号\t地区\t微信号\t昵称\t性别\t\r\n");
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ContactRecord& record = members[i];
        // Each row ends with a tab before CR LF, matching the header's empty last column.
        text += joined({std::to_string(i + 1), record.province, record.alias, record.nickName, record.sex}) + "\t\r\n";
    }
    return text;
}

std::string friendSheetText(const std::vector<ContactRecord>& friends, const std::vector<FriendResult>& results,
                            const ZombieList& zombies, const FriendEvidenceStore& evidence) {
    std::string text(kUtf8ByteOrderMark);
    text += csvRecord({"序号", "微信名称", "性别", "备注名称", "省份", "城市", "结果", "类型", "提示内容", "提示时间",
                       "首次发现", "变化"});
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const ContactRecord& record = friends[i];
        // The results may be fewer than the friends; a friend past their end gets
        // FriendResult::none, which resultWord turns into an empty cell.
        const Text& result = resultWord(i < results.size() ? results[i] : FriendResult::none);
        const FriendEvidence found = evidence.of(record.userName);
        // The notice, its time and the first-found day are filled only for zombies, while the
        // change word is written for every friend.
        const bool zombie = zombies.contains(record.userName);
        text += csvRecord({std::to_string(i + 1), toUtf8(record.nickName), toUtf8(record.sex), toUtf8(record.remarkName),
                           toUtf8(record.province), toUtf8(record.city), toUtf8(result),
                           toUtf8(zombies.kindTextOf(record.userName)), zombie ? toUtf8(found.notice) : std::string(),
                           zombie ? localTimeText(found.noticeTime) : std::string(),
                           zombie ? localDateText(found.firstFound) : std::string(), changeWord(found.change)});
    }
    return text;
}

void exportFans(ProgramState& state, MainView& view) {
    // Fans and zombies share one builder: state 0 here, 1 in exportZombies.
    writeExport(state, view, "粉丝列表.txt", fanListText(state.contacts().friends(), 0), "粉丝列表.txt");
}

void exportZombies(ProgramState& state, MainView& view) {
    writeExport(state, view, "僵尸列表.txt", fanListText(state.contacts().friends(), 1), "僵尸列表.txt");
}

void exportFriendDetails(ProgramState& state, MainView& view) {
    // The name in the message starts with a backslash, unlike the file name that is written.
    writeExport(state, view, "好友信息.txt", friendDetailsText(state.contacts().friends()), "\\好友信息.txt");
}

void exportFriendSheet(ProgramState& state, MainView& view) {
    writeExport(state, view, "好友列表.csv",
                friendSheetText(state.contacts().friends(), state.friendRows().results(),
                                state.zombieList(), state.evidence()),
                "好友列表.csv");
}

void writeGroupMemberFile(ProgramState& state, MainView& view, const std::vector<ContactRecord>& members) {
    writeExport(state, view, "群成员信息.txt", groupMemberText(members), "\\群成员信息.txt");
}

}  // namespace velmo
