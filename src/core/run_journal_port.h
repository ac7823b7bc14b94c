// What the screening run tells the journal that keeps it beyond the program's
// life, and what a run left unfinished looks like when read back. The journal
// itself lives above the core; a program without one keeps nothing.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/zombie_kind.h"
#include "text/text_ops.h"

namespace velmo {

struct ContactRecord;

// A friend as known across logins: the service hands out new UserNames at every login.
struct FriendKey {
    Text nickName;
    Text remarkName;
    Text sex;
    Text province;
    // Where the friend stands in the friend list now (from 1; 0 when not known). No part of who the
    // friend is: it tells the journal which of several friends alike in every field above is meant.
    std::size_t listRow = 0;

    static FriendKey of(const ContactRecord& record, std::size_t listRow = 0);
    std::strong_ordering operator<=>(const FriendKey& other) const { return identity() <=> other.identity(); }
    bool operator==(const FriendKey& other) const { return identity() == other.identity(); }

private:
    std::tuple<const Text&, const Text&, const Text&, const Text&> identity() const {
        return std::tie(nickName, remarkName, sex, province);
    }
};

// sent: the text is going out; waiting: the service took it and its notices are awaited; only then, or
// when a notice names the friend, is it judged a fan or a zombie.
enum class FriendOutcome { pending, leftOut, sent, waiting, fan, zombie, sendFailed };
// What kind of zombie a notice told of; unknown until the notices are told apart.
enum class RunEnd { finished, stopped, sessionEnded, closed, abandoned };

// The account a run belongs to: the own profile's nickname and UIN.
struct RunAccount {
    Text nickName;
    std::string uin;
};

struct RunStartInfo {
    RunAccount account;
    int intervalMilliseconds = 0;
    std::vector<Text> texts;
    bool remarkWhileSending = true;
};

// One friend of a run as the journal holds it: its key when the run started, and the zombie remark given.
struct JournaledFriend {
    FriendKey key;
    FriendOutcome outcome = FriendOutcome::pending;
    Text remarkGiven;
    ZombieKind type = ZombieKind::unknown;
    Text remarkGivenBefore;  // the zombie remark given before `remarkGiven`, if any
    Text city;               // kept for the run's tables, not for knowing the friend again
};

// The zombie remarks a run gave a friend, and the remark the friend had when that run began.
struct GivenRemarks {
    Text nickName;
    Text remarkBefore;
    Text given;
    Text givenBefore;
};

// What a finished run found changed against the account's finished run before it.
enum class FriendChange { none, added, restored };

// "新增", "已恢复", or "" (UTF-8), as the exports and the history say it.
const char* changeWord(FriendChange change);

// A friend of a finished run whose verdict is worth keeping apart: a zombie, or a fan that was one last time.
struct ComparedFriend {
    JournaledFriend journaled;  // as the run began: its key (listRow: its place then) and the remarks given
    FriendChange change = FriendChange::none;
    Text notice;                   // a zombie's: the notice as the service sent it
    std::int64_t noticeTime = 0;   // seconds since the epoch; 0 when not known
    std::int64_t firstFound = 0;   // a zombie's: when the first finished run that found it began
};

struct RunComparison {
    bool withRunBefore = false;  // there was a finished run before to compare with
    int added = 0;               // zombies that run judged a fan
    int restored = 0;            // fans that run judged a zombie
    std::vector<ComparedFriend> friends;
};

struct UnfinishedRun {
    long long id = 0;
    std::vector<JournaledFriend> friends;
};

class RunJournalPort {
public:
    virtual ~RunJournalPort() = default;

    // A fresh run over these friends (ticked ones pending, the others left out), in list order.
    virtual void runStarted(const RunStartInfo& /*info*/, std::vector<JournaledFriend> /*friends*/) {}
    // The run with that id goes on (after a session's end, a crash or a restart).
    virtual void runResumed(long long /*runId*/) {}
    // The friend's text is going out now.
    virtual void friendSent(const FriendKey& /*key*/) {}
    // The service took the friend's text: its verdict is awaited. A notice may have judged it already.
    virtual void friendAwaited(const FriendKey& /*key*/) {}
    // `notice`: the service's notice that judged a zombie, as it came.
    virtual void friendJudged(const FriendKey& /*key*/, FriendOutcome /*outcome*/, ZombieKind /*type*/,
                              const Text& /*notice*/ = {}) {}
    // The zombie remark being given the friend, told before it goes out (and on the disk, see awaitWrites):
    // a kill in between then leaves the friend known by its old remark or by this one. Empty: the service
    // refused it.
    virtual void remarkGiven(const FriendKey& /*key*/, const Text& /*remark*/) {}
    // Waits until everything told is on the disk; never called on the GUI thread.
    virtual void awaitWrites() {}
    // A finished run is compared with the account's finished run before it as it ends.
    virtual void runEnded(RunEnd /*how*/) {}
    // What the last run that finished found changed; may wait on the disk, so never called on the GUI thread.
    virtual RunComparison lastComparison() { return {}; }
    // How many friends the account's runs texted since that time (seconds since the epoch); may wait on
    // the disk, so never called on the GUI thread.
    virtual int textedSince(const RunAccount& /*account*/, std::int64_t /*since*/) { return 0; }
    // The newest run of the account if it neither finished nor was given up for a new one; may wait
    // on the disk, so never called on the GUI thread.
    virtual std::optional<UnfinishedRun> unfinishedRun(const RunAccount& /*account*/) { return std::nullopt; }
    // Every zombie remark the account's runs gave, oldest first; may wait on the disk, so never called on the GUI thread.
    virtual std::vector<GivenRemarks> remarksGiven(const RunAccount& /*account*/) { return {}; }
    // Whether the journal can be read now, trying again to open it if it could not be before (another
    // program held it, say); may wait on the disk, so never called on the GUI thread.
    virtual bool readable() { return true; }
    // Whether the run going on is not being kept: the journal could not be opened or a write failed.
    virtual bool losingResults() const { return false; }
};

}  // namespace velmo
