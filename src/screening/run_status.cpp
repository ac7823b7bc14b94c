/*
 * Builds the status-bar texts: a line for the friend being sent to, and the end-of-run summary.
 * The summary counts checked friends and remark holders from the friend rows, and deleted and
 * blocked friends from the zombie list. It then adds the remarks not in effect, the comparison
 * with an earlier run and a warning when the journal lost results.
 */
#include "screening/run_status.h"

#include "core/program_state.h"
#include "text/code_pages.h"
#include "screening/remark_names.h"

namespace velmo {

Text sendingText(int number, int total, const Text& nickName) {
    return fromUtf8("正在发送 ") + std::to_string(number) + "/" + std::to_string(total) + fromUtf8("：") + nickName;
}

Text runSummaryText(ProgramState& state, const RunComparison& comparison) {
    const std::vector<FriendResult> results = state.friendRows().results();
    int checked = 0;
    int zombies = 0;
    int remarked = 0;
    // Rows with no result were never judged; index i of the results is read against friend i of
    // the contacts.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i] == FriendResult::none) continue;
        ++checked;
        if (results[i] != FriendResult::zombie) continue;
        ++zombies;
        const auto record = state.contacts().friendAt(i);
        // A missing contact record counts as not remarked.
        if (record && isZombieRemark(record->remarkName)) ++remarked;
    }
    const ZombieCounts kinds = state.zombieList().counts();
    Text summary = fromUtf8("检测完成：共") + std::to_string(checked) + fromUtf8("人，删除") + std::to_string(kinds.deleted) +
                   fromUtf8("人，拉黑") + std::to_string(kinds.blocked) + fromUtf8("人，已备注") + std::to_string(remarked) +
                   fromUtf8("人");
    // Only when zombie remarks were asked for: 10 zombies with 7 zombie remarks add "，3个备注未生效".
    if (zombies > remarked && state.screeningOptions().giveZombieRemarks) summary += fromUtf8("，") + std::to_string(zombies - remarked) + fromUtf8("个备注未生效");
    if (comparison.withRunBefore) {
        summary += fromUtf8("；新增") + std::to_string(comparison.added) + fromUtf8("人，恢复") +
                   std::to_string(comparison.restored) + fromUtf8("人");
    }
    // The results are on screen now and nowhere else: the user may want to export them.
    if (state.runJournal().losingResults()) summary += fromUtf8("（结果未能存入检测记录）");
    return summary;
}

}  // namespace velmo
