/*
 * Ties each friend of a finished run's comparison to one friend in the list as it stands now, and
 * hands the comparison to the program's evidence under that friend's current UserName. The current
 * list is indexed by nickname, sex, province and remark. Each compared friend is looked up with
 * three remarks in turn: the remark given in the run, then the one given before, then the remark
 * it began with. A list entry that one compared friend has claimed is never given to a second.
 */
#include "screening/compared_friends.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "core/program_state.h"

namespace velmo {
namespace {

// Separating the fields with byte 0x1f keeps them from running into each other, so "ab"+"c" and
// "a"+"bc" give different keys.
std::string lookup(const Text& nickName, const Text& sex, const Text& province, const Text& remark) {
    return nickName + '\x1f' + sex + '\x1f' + province + '\x1f' + remark;
}

}  // namespace

void noteComparedFriends(ProgramState& state, const RunComparison& comparison) {
    const std::vector<ContactRecord> friends = state.contacts().friends();
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const ContactRecord& record = friends[i];
        byKey[lookup(record.nickName, record.sex, record.province, record.remarkName)].push_back(i);
    }
    std::vector<bool> taken(friends.size());
    for (const ComparedFriend& compared : comparison.friends) {
        const JournaledFriend& journaled = compared.journaled;
        // The remark the service holds now: one the run gave, else the one it had.
        std::optional<std::size_t> chosen;
        for (const Text* remark : {&journaled.remarkGiven, &journaled.remarkGivenBefore, &journaled.key.remarkName}) {
            // Given remarks that are empty are skipped, but the remark the friend began with is
            // looked up even when it is empty.
            if (remark != &journaled.key.remarkName && remark->empty()) continue;
            const auto found = byKey.find(lookup(journaled.key.nickName, journaled.key.sex, journaled.key.province, *remark));
            if (found == byKey.end()) continue;
            for (const std::size_t i : found->second) {
                if (taken[i]) continue;
                // Of look-alikes, the one at the friend's place when the run began.
                if (!chosen || i + 1 == journaled.key.listRow) chosen = i;
            }
            if (chosen) break;
        }
        if (!chosen) continue;
        taken[*chosen] = true;
        state.evidence().noteCompared(friends[*chosen].userName, compared);
    }
}

}  // namespace velmo
