/*
 * Rebuilds the window's three exports from a journal run's friends by recasting each friend as a
 * contact record, a verdict, an optional zombie-list entry and its comparison evidence, then
 * handing these to the same sheet and list writers the window uses.
 */
#include "cli/run_exports.h"

#include "contacts/exports.h"
#include "core/friend_evidence.h"
#include "core/zombie_list.h"

namespace velmo {

RunExports runExports(const std::vector<RunFriend>& friends) {
    std::vector<ContactRecord> records;
    std::vector<FriendResult> results;
    ZombieList zombies;
    FriendEvidenceStore evidence;
    // Each friend is added to the records, the results and the evidence at the same position, and
    // to the zombies under the same key, so all four line up.
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const RunFriend& entry = friends[i];
        const bool zombie = entry.outcome == FriendOutcome::zombie;
        // The session's UserNames are gone with it; the position tells the friends apart.
        const Text userName = std::to_string(i);
        records.push_back({.userName = userName,
                           .nickName = entry.nickName,
                           .sex = entry.sex,
                           .province = entry.province,
                           .city = entry.city,
                           .remarkName = entry.remark,
                           .zombieState = zombie ? 1 : 0});
        // Any outcome other than zombie or fan, such as not judged, is written as no verdict.
        results.push_back(zombie ? FriendResult::zombie : entry.outcome == FriendOutcome::fan ? FriendResult::fan : FriendResult::none);
        if (zombie) zombies.add(userName, entry.nickName, entry.remark, entry.type);
        evidence.noteCompared(userName, {.change = entry.change,
                                         .notice = entry.notice,
                                         .noticeTime = entry.noticeTime,
                                         .firstFound = entry.firstFound});
    }
    // Fans and zombies come from the same records, told apart by the zombieState value 0 or 1 set
    // above.
    return {.friendSheet = friendSheetText(records, results, zombies, evidence),
            .fans = fanListText(records, 0),
            .zombies = fanListText(records, 1)};
}

}  // namespace velmo
