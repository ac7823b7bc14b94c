#include "screening/broken_off_run.h"

#include <algorithm>

#include "core/program_state.h"
#include "screening/remark_names.h"

namespace velmo {

BrokenOffRun BrokenOffRun::capture(ProgramState& state, const std::vector<int>& awaitedRows) {
    BrokenOffRun run;
    const ListTable& rows = state.friendRows();
    const std::vector<ContactRecord> friends = state.contacts().friends();
    const std::vector<bool> ticks = rows.ticks();
    const std::vector<FriendResult> results = rows.results();
    std::vector<bool> awaited(friends.size());
    for (const int row : awaitedRows) {
        if (row >= 0 && static_cast<std::size_t>(row) < awaited.size()) awaited[static_cast<std::size_t>(row)] = true;
    }
    for (std::size_t i = 0; i < friends.size() && i < ticks.size() && i < results.size(); ++i) {
        Outcome outcome;
        const FriendKey key = FriendKey::of(friends[i]);
        if (awaited[i] && results[i] != FriendResult::zombie) {  // a text a stop let finish has no mark yet
            outcome = Outcome::waiting;
        } else if (results[i] == FriendResult::zombie) {
            outcome = Outcome::zombie;
            if (isZombieRemark(friends[i].remarkName)) {
                run.zombieRemarks_[friends[i].remarkName].push_back({key, run.byKey_[key].size()});
            }
        } else if (!ticks[i] && results[i] == FriendResult::fan) {
            outcome = Outcome::fan;
        } else if (!ticks[i] && results[i] == FriendResult::none) {
            outcome = Outcome::leftOut;
        } else {
            ++run.friends_;  // ticked, not yet judged
            ++run.unjudged_[key];
            continue;
        }
        if (outcome != Outcome::leftOut) {
            ++run.friends_;
            ++run.judged_;
        }
        run.byKey_[key].push_back({outcome, friends[i].userName});
    }
    return run;
}

BrokenOffRun BrokenOffRun::fromJournal(const std::vector<JournaledFriend>& friends) {
    BrokenOffRun run;
    for (const JournaledFriend& entry : friends) {
        Outcome outcome;
        switch (entry.outcome) {
            case FriendOutcome::fan: outcome = Outcome::fan; break;
            case FriendOutcome::zombie: outcome = Outcome::zombie; break;
            case FriendOutcome::leftOut: outcome = Outcome::leftOut; break;
            case FriendOutcome::waiting: outcome = Outcome::waiting; break;
            default:  // not judged: its text goes out (again)
                ++run.friends_;
                ++run.unjudged_[entry.key];
                continue;
        }
        if (outcome != Outcome::leftOut) {
            ++run.friends_;
            ++run.judged_;
        }
        // The service holds whichever of its zombie remarks it took last.
        for (const Text* remark : {&entry.remarkGiven, &entry.remarkGivenBefore}) {
            if (outcome == Outcome::zombie && isZombieRemark(*remark)) {
                run.zombieRemarks_[*remark].push_back({entry.key, run.byKey_[entry.key].size()});
            }
        }
        run.byKey_[entry.key].push_back({outcome, {}});
    }
    return run;
}

BrokenOffRun::Restored BrokenOffRun::restoreInto(ProgramState& state) const {
    const std::vector<ContactRecord> friends = state.contacts().friends();
    ListTable& rows = state.friendRows();
    std::map<FriendKey, std::vector<bool>> taken;  // which of each key's outcomes a friend of the list has
    for (const auto& [key, outcomes] : byKey_) taken[key].assign(outcomes.size(), false);
    std::vector<const Judged*> judgedOf(friends.size(), nullptr);
    // First the zombies known by a remark the run gave them, whatever else changed: their outcomes are theirs,
    // not a look-alike's. A friend whose own key the run knows is known by it: it may carry a zombie remark
    // of an earlier run that this run gave another.
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const FriendKey key = FriendKey::of(friends[i]);
        const auto remark = zombieRemarks_.find(friends[i].remarkName);
        if (remark == zombieRemarks_.end() || byKey_.contains(key) || unjudged_.contains(key)) continue;
        // A remark given to several zombies in turn: the first not yet placed.
        const auto free = std::find_if(remark->second.begin(), remark->second.end(),
                                       [&](const RemarkedZombie& z) { return !taken[z.key][z.index]; });
        const RemarkedZombie& zombie = free != remark->second.end() ? *free : remark->second.front();
        taken[zombie.key][zombie.index] = true;
        judgedOf[i] = &byKey_.at(zombie.key)[zombie.index];
    }
    // Look-alikes cannot be told apart: the first ones in list order take the outcomes left for them.
    for (std::size_t i = 0; i < friends.size(); ++i) {
        if (judgedOf[i] != nullptr) continue;
        const FriendKey key = FriendKey::of(friends[i]);
        const auto known = byKey_.find(key);
        if (known == byKey_.end()) continue;
        std::vector<bool>& placed = taken[key];
        const auto free = std::find(placed.begin(), placed.end(), false);
        if (free == placed.end()) continue;
        *free = true;
        judgedOf[i] = &known->second[static_cast<std::size_t>(free - placed.begin())];
    }
    Restored restored;
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const Judged* judgedBefore = judgedOf[i];
        if (judgedBefore == nullptr) continue;
        const ContactRecord& record = friends[i];
        const int row = static_cast<int>(i);
        switch (judgedBefore->outcome) {
            case Outcome::fan:
                rows.setResult(row, FriendResult::fan);
                rows.setTicked(row, false);
                ++restored.judged;
                break;
            case Outcome::waiting:
                rows.setResult(row, FriendResult::fan);
                rows.setTicked(row, false);
                restored.awaitedRows.push_back(row);
                break;
            case Outcome::zombie:
                rows.setResult(row, FriendResult::zombie);
                rows.setTicked(row, true);
                state.contacts().markZombie(record.userName);
                state.zombieList().rename(judgedBefore->userName, record.userName);
                ++restored.judged;
                break;
            case Outcome::leftOut: rows.setTicked(row, false); break;
        }
    }
    return restored;
}

}  // namespace velmo
