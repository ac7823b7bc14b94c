// A screening run that the end of a session broke off, kept so that a run in
// the next session goes on where it stopped: nobody is sent the text twice and
// nothing found is lost. The service hands out new UserNames at every login,
// so each friend is known by what stays the same: nickname, remark, sex and
// province, or a zombie remark Velmo gave in the run.
#pragma once

#include <map>
#include <vector>

#include "core/run_journal_port.h"
#include "text/text_ops.h"

namespace velmo {

class ProgramState;
struct ContactRecord;

class BrokenOffRun {
public:
    // What the friend list shows now: fans (unticked), zombies, and friends the run
    // left out (unticked, no result). A ticked friend without a result, or judged a fan (its text
    // went out but the run broke off before its judgement), is not yet judged.
    // `awaitedRows`: friends texted whose verdict the run still awaited; they are waited for again, not texted.
    static BrokenOffRun capture(ProgramState& state, const std::vector<int>& awaitedRows);
    // A run the journal kept from an earlier program run: its fans, zombies and friends left out.
    static BrokenOffRun fromJournal(const std::vector<JournaledFriend>& friends);

    // Marks the friends of the list read in the new session: judged ones get their result back
    // (fans unticked, zombies ticked and marked), those left out are unticked. A friend known
    // not for sure stays ticked and unjudged. Of look-alikes (friends alike in every kept field), as many as
    // were judged get those outcomes back, in list order, the others are texted. The zombie
    // list's rows follow their friends to the new UserNames.
    // A friend texted whose verdict was still awaited is judged a fan for now, unticked, and is waited for again.
    struct Restored {
        int judged = 0;                // friends found judged
        std::vector<int> awaitedRows;  // friends found waiting for their verdict
    };
    Restored restoreInto(ProgramState& state) const;

    // How far the run got: friends judged or texted and awaited, of every friend it was to judge.
    int judgedCount() const { return judged_; }
    int friendCount() const { return friends_; }

private:
    enum class Outcome { fan, zombie, leftOut, waiting };
    struct Judged {
        Outcome outcome;
        Text userName;  // in the session of the break: the zombie list knows its zombies by it; "" from the journal
    };
    // A zombie found by a remark the run gave it: which of `byKey_`'s outcomes is its own.
    struct RemarkedZombie {
        FriendKey key;
        std::size_t index = 0;
    };
    std::map<FriendKey, std::vector<Judged>> byKey_;
    std::map<Text, std::vector<RemarkedZombie>> zombieRemarks_;  // the zombies of the run by the zombie remarks given
    std::map<FriendKey, int> unjudged_;  // friends the run was still to text, by their key
    int judged_ = 0;
    int friends_ = 0;
};

}  // namespace velmo
