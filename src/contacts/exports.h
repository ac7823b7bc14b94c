// The contact lists written as tab-separated text files into the run
// directory: the fans, the zombies (both read back by "导入名单"), the friend
// details and the group members who are not friends.
#pragma once

#include <vector>

#include "core/contact_record.h"
#include "core/friend_result.h"

namespace velmo {

class MainView;
class ProgramState;
class ZombieList;
class FriendEvidenceStore;

// The fan (zombieState 0) or zombie (1) list: a header without a line end, then
// CR LF before each row; no line end at the end.
Text fanListText(const std::vector<ContactRecord>& friends, int zombieState);
// Every friend's details, each line ended by CR LF.
Text friendDetailsText(const std::vector<ContactRecord>& friends);
// Every member's details, each line ended by a tab and CR LF.
Text groupMemberText(const std::vector<ContactRecord>& members);

// 好友列表.csv: UTF-8 with its byte-order mark, CR LF, a header row, then each friend with the
// "结果" cell the list shows; 类型 (deleted or blocked) stays empty until notices are told apart;
// then, for a zombie, the notice that judged it, its time and the day it was first found, and
// what changed since the finished run before ("新增", "已恢复").
std::string friendSheetText(const std::vector<ContactRecord>& friends, const std::vector<FriendResult>& results,
                            const ZombieList& zombies, const FriendEvidenceStore& evidence);

// Menu "导出粉丝".
void exportFans(ProgramState& state, MainView& view);
// Menu "导出僵尸" and the link "导出名单".
void exportZombies(ProgramState& state, MainView& view);
// The link "导出好友信息".
void exportFriendDetails(ProgramState& state, MainView& view);
// Menu "导出表格(CSV)".
void exportFriendSheet(ProgramState& state, MainView& view);
// The last step of the group-member export.
void writeGroupMemberFile(ProgramState& state, MainView& view, const std::vector<ContactRecord>& members);

}  // namespace velmo
