// Setting remark names through webwxoplog, and the operations built on it:
// the numbered zombie remarks at the end of a run, remark-all by sex and
// region, editing one friend's remark, and deleting the zombie remarks.
#pragma once

#include <optional>
#include <string>

#include "text/text_ops.h"

namespace velmo {

class ProgramState;
struct ScreeningContext;
struct SessionState;

// The webwxoplog body, every inserted value JSON-escaped.
std::string remarkBody(const SessionState& session, const Text& userName, const Text& remark);
// Sets the contact's remark name ("" clears it); the service's Ret. A remark the
// service accepted is written into the friend's record, its "备注名称" cell and
// its zombie-list row at once.
int setRemarkName(const ScreeningContext& context, const Text& userName, const Text& remark);

// Gives every row marked "僵尸" a numbered zombie remark, from 0000 in list
// order; a failed one is tried again after the failure countdown. Then reads
// the remarks back and shows what the service holds; the status bar adds
// "，N个备注未生效" for those it did not keep. False when stopped first.
bool remarkZombiesAfterRun(const ScreeningContext& context);
// Gives every ticked friend without a sex label the remark sex-region-name,
// writing "已备注", "失败" or "跳过" into its result cell. False when stopped first.
bool remarkAllFriends(const ScreeningContext& context);
class MainView;
// A friend's new remark name, as the user typed it.
struct RemarkEdit {
    Text userName;
    Text remark;
};
// GUI thread: asks for a new remark name for the friend of that row (from 0); nothing when cancelled.
// Accepted or not, setting it says nothing: the remark column shows the outcome.
std::optional<RemarkEdit> askRemarkEdit(ProgramState& state, MainView& view, int row);

struct ZombieRemarksDeleted {
    int cleared = 0;
    int failed = 0;
};
// Clears every remark name that holds "A0000"; nothing when stopped first.
std::optional<ZombieRemarksDeleted> deleteZombieRemarks(const ScreeningContext& context);
// "删除僵尸备注结束，共删除:" and the count, then "，失败:" and the failures when there were any.
Text zombieRemarksDeletedText(const ZombieRemarksDeleted& result);

}  // namespace velmo
