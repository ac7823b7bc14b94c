#include "screening/broken_off_run.h"

#include "core/program_state.h"
#include "screening/remark_names.h"
#include "screening/result_marks.h"

namespace velmo {

BrokenOffRun BrokenOffRun::capture(ProgramState& state, const std::vector<int>& awaitedRows) {
    BrokenOffRun run;
    const ListTable& rows = state.friendRows();
    const std::vector<ContactRecord> friends = state.contacts().friends();
    const std::vector<bool> ticks = rows.ticks();
    const std::vector<Text> results = rows.column(ProgramState::kResultColumn);
    std::vector<bool> awaited(friends.size());
    for (const int row : awaitedRows) {
        if (row >= 0 && static_cast<std::size_t>(row) < awaited.size()) awaited[static_cast<std::size_t>(row)] = true;
    }
    for (std::size_t i = 0; i < friends.size() && i < ticks.size() && i < results.size(); ++i) {
        Outcome outcome;
        if (awaited[i] && results[i] != resultMarks().zombie) {  // a text a stop let finish has no mark yet
            outcome = Outcome::waiting;
        } else if (results[i] == resultMarks().zombie) {
            outcome = Outcome::zombie;
            if (isZombieRemark(friends[i].remarkName)) {
                run.zombieRemarks_[friends[i].remarkName].push_back({outcome, friends[i].userName});
            }
        } else if (!ticks[i] && results[i] == resultMarks().fan) {
            outcome = Outcome::fan;
        } else if (!ticks[i] && results[i].empty()) {
            outcome = Outcome::leftOut;
        } else {
            ++run.friends_;  // ticked, not yet judged
            ++run.unjudged_[FriendKey::of(friends[i])];
            continue;
        }
        if (outcome != Outcome::leftOut) {
            ++run.friends_;
            ++run.judged_;
        }
        run.byKey_[FriendKey::of(friends[i])].push_back({outcome, friends[i].userName});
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
            if (outcome == Outcome::zombie && isZombieRemark(*remark)) run.zombieRemarks_[*remark].push_back({outcome, {}});
        }
        run.byKey_[entry.key].push_back({outcome, {}});
    }
    return run;
}

BrokenOffRun::Restored BrokenOffRun::restoreInto(ProgramState& state) const {
    const std::vector<ContactRecord> friends = state.contacts().friends();
    ListTable& rows = state.friendRows();
    // Look-alikes cannot be told apart: the first ones in list order take the outcomes kept for them.
    std::map<FriendKey, std::size_t> lookAlikesTaken;
    Restored restored;
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const ContactRecord& record = friends[i];
        const int row = static_cast<int>(i);
        const FriendKey key = FriendKey::of(record);
        const auto known = byKey_.find(key);
        const auto remark = zombieRemarks_.find(record.remarkName);
        const Judged* judgedBefore = nullptr;
        // The friend's own key first: a friend may carry a zombie remark of an earlier run that this run gave
        // another, and is then known unjudged by it. Else a remark Velmo gave in this run marks a zombie, whatever
        // else changed, even one the run gave several zombies in turn.
        const auto unjudged = unjudged_.find(key);
        if (std::size_t& taken = lookAlikesTaken[key]; known != byKey_.end() && taken < known->second.size()) {
            judgedBefore = &known->second[taken++];
        } else if (remark != zombieRemarks_.end() && unjudged == unjudged_.end()) {
            judgedBefore = &remark->second.front();
        } else {
            continue;
        }
        switch (judgedBefore->outcome) {
            case Outcome::fan:
                rows.setCell(row, ProgramState::kResultColumn, resultMarks().fan);
                rows.setTicked(row, false);
                ++restored.judged;
                break;
            case Outcome::waiting:
                rows.setCell(row, ProgramState::kResultColumn, resultMarks().fan);
                rows.setTicked(row, false);
                restored.awaitedRows.push_back(row);
                break;
            case Outcome::zombie:
                rows.setCell(row, ProgramState::kResultColumn, resultMarks().zombie);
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
