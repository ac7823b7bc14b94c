// The run journal on real SQLite files: each friend's outcome kept as it is
// decided, the unfinished run read back by its account, a killed process losing
// at most the friend in flight, unusable files moved aside, and the history's counts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history/journal_schema.h"
#include "history/run_history.h"
#include "history/run_journal.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/temp_dir.h"

using namespace velmo;

namespace {

// The account key pairs a nickname with a uin; the test near the end of the first test shows that
// a different uin with the same nickname is a different account.
const RunAccount kAccount{fromUtf8("小明"), "2088001"};

// Only the nickname and remark vary between test friends; sex and province are fixed, so two calls
// with the same arguments give keys that are alike in every kept field.
FriendKey key(const char* nick, const char* remark = "") { return {fromUtf8(nick), fromUtf8(remark), fromUtf8("男"), fromUtf8("广东")}; }

// Friends are named by number with the prefix and indexed from 0; the first `ticked` are pending
// and the rest are left out. For example, `friends(4, 1)` gives four pending friends numbered 0 to
// 3, and number 4 left out.
std::vector<JournaledFriend> friends(int ticked, int leftOut) {
    std::vector<JournaledFriend> all;
    for (int i = 0; i < ticked + leftOut; ++i) {
        all.push_back({key(("好友" + std::to_string(i)).c_str()), i < ticked ? FriendOutcome::pending : FriendOutcome::leftOut, {}});
    }
    return all;
}

// A journal file in a fresh temporary directory, plus every text the journal reports through its
// callback. `told` stays empty unless the journal has something to tell, such as a file moved
// aside.
struct Journal {
    test::TempDir dir;
    std::vector<Text> told;
    // The callback locks this mutex because a journal may call it from a thread other than the
    // test's.
    std::mutex toldMutex;
    std::filesystem::path file() const { return dir.path() / "velmo.db"; }
    // Each call builds a new `RunJournal` on the same file, which is how these tests model a
    // program restart.
    std::unique_ptr<RunJournal> open() {
        return std::make_unique<RunJournal>(file(), [this](const Text& text) {
            std::lock_guard lock(toldMutex);
            told.push_back(text);
        });
    }
};

// Maps nickname to outcome, so it suits only runs whose friends have distinct nicknames;
// look-alike tests read `run->friends` directly.
std::map<Text, FriendOutcome> outcomesByName(const UnfinishedRun& run) {
    std::map<Text, FriendOutcome> outcomes;
    for (const JournaledFriend& entry : run.friends) outcomes[entry.key.nickName] = entry.outcome;
    return outcomes;
}

}  // namespace

// Friend 0 is judged a fan. Friend 1 is judged a blocked zombie, then renumbered at the end of the
// run. Friend 2 is sent, and its remark is given and then withdrawn. Friend 3 is still pending and
// friend 4 was left out.
TEST(RunJournal, KeepsEachOutcomeAsItIsDecidedAndTheZombieRemarkGiven) {
    Journal journal;
    auto writer = journal.open();
    // The account, interval and texts describe the run; the friend list fixes each friend's place
    // and starting outcome.
    writer->runStarted({.account = kAccount, .intervalMilliseconds = 1000, .texts = {fromUtf8("你好")}}, friends(4, 1));
    writer->friendSent(key("好友0"));
    writer->friendJudged(key("好友0"), FriendOutcome::fan, ZombieKind::unknown);
    writer->friendSent(key("好友1"));
    writer->friendJudged(key("好友1"), FriendOutcome::zombie, ZombieKind::blocked);
    writer->remarkGiven(key("好友1"), fromUtf8("A0000Tarsel检测僵尸0001"));
    // The end-of-run remark finds the friend by the remark given while sending.
    writer->remarkGiven(key("好友1", "A0000Tarsel检测僵尸0001"), fromUtf8("A0000Tarsel检测僵尸0000"));
    writer->friendSent(key("好友2"));
    // A remark is told before it goes out, and taken back when the service refuses it.
    writer->remarkGiven(key("好友2"), fromUtf8("A0000Tarsel检测僵尸0002"));
    // An empty remark withdraws the one just given; the count below expects only friend 1 to keep
    // a non-NULL `remark_given`.
    writer->remarkGiven(key("好友2"), {});

    // Without `runEnded` the run is still unfinished, so it is the one found for this account.
    const std::optional<UnfinishedRun> run = writer->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    const auto outcomes = outcomesByName(*run);
    EXPECT_EQ(outcomes.at(fromUtf8("好友0")), FriendOutcome::fan);
    EXPECT_EQ(outcomes.at(fromUtf8("好友1")), FriendOutcome::zombie);
    // Friend 2 was sent but never judged, so it stays `sent`; the withdrawn remark leaves its
    // outcome alone.
    EXPECT_EQ(outcomes.at(fromUtf8("好友2")), FriendOutcome::sent);
    EXPECT_EQ(outcomes.at(fromUtf8("好友3")), FriendOutcome::pending);
    EXPECT_EQ(outcomes.at(fromUtf8("好友4")), FriendOutcome::leftOut);
    // Index 1 is friend 1, found by the remark it carried; the end-of-run remark replaced the one
    // given while sending.
    EXPECT_EQ(run->friends[1].remarkGiven, fromUtf8("A0000Tarsel检测僵尸0000"));
    // `read` runs the lambda against the journal's own database connection and returns its value;
    // -1 marks a query that returned no row.
    EXPECT_EQ(writer->read([](QSqlDatabase& db) {
                  QSqlQuery query(db);
                  query.exec(QStringLiteral("SELECT COUNT(*) FROM friends WHERE remark_given IS NOT NULL"));
                  return query.next() ? query.value(0).toInt() : -1;
              }),
              1);
    // The zombie kind is stored as display text, with blocked written as the Chinese text in the
    // expected value below.
    EXPECT_EQ(writer->read([](QSqlDatabase& db) {
                  QSqlQuery query(db);
                  query.exec(QStringLiteral("SELECT zombie_type FROM friends WHERE outcome = 'zombie'"));
                  return query.next() ? query.value(0).toString() : QString();
              }),
              QStringLiteral("拉黑"));
    // Another account's runs are not this one's to go on with.
    EXPECT_FALSE(writer->unfinishedRun({fromUtf8("小明"), "2088002"}));
    // No file problem occurred, so the journal told nothing.
    EXPECT_TRUE(journal.told.empty());
}

// Friends alike in every kept field: an unticked one must not take the outcome of a ticked one.
TEST(RunJournal, AnUntickedLookAlikeKeepsItsPlace) {
    // The first twin is left out and the second is ticked. A key without a list row, as `key`
    // gives, must resolve to the ticked one, leaving the first `leftOut`.
    Journal journal;
    auto writer = journal.open();
    std::vector<JournaledFriend> twins = {{key("小王"), FriendOutcome::leftOut, {}}, {key("小王"), FriendOutcome::pending, {}}};
    writer->runStarted({.account = kAccount}, std::move(twins));
    writer->friendSent(key("小王"));
    writer->friendJudged(key("小王"), FriendOutcome::zombie, ZombieKind::deleted);

    const std::optional<UnfinishedRun> run = writer->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->friends.size(), 2u);
    EXPECT_EQ(run->friends[0].outcome, FriendOutcome::leftOut);
    EXPECT_EQ(run->friends[1].outcome, FriendOutcome::zombie);
}

// Look-alikes a run that goes on texts again (it cannot tell which of them was judged): each outcome
// lands on the friend at its place in the list, so no judgement overwrites another's.
TEST(RunJournal, LookAlikesJudgedAgainKeepEachTheirOwnOutcome) {
    // `listRow` numbers the twins from 1 in list order. Each twin is sent and judged in the first
    // pass, then again after resuming.
    Journal journal;
    const auto twin = [](std::size_t row) {
        FriendKey twinKey = key("小王");
        twinKey.listRow = row;
        return twinKey;
    };
    auto writer = journal.open();
    writer->runStarted({.account = kAccount}, {{key("小王"), FriendOutcome::pending, {}}, {key("小王"), FriendOutcome::pending, {}}});
    for (const std::size_t row : {1u, 2u}) {
        writer->friendSent(twin(row));
        writer->friendJudged(twin(row), row == 1 ? FriendOutcome::zombie : FriendOutcome::fan, ZombieKind::deleted);
    }
    // The run is resumed by the id its unfinished record carries, without ending it first.
    writer->runResumed(writer->unfinishedRun(kAccount)->id);
    for (const std::size_t row : {1u, 2u}) {
        writer->friendSent(twin(row));
        writer->friendJudged(twin(row), row == 1 ? FriendOutcome::zombie : FriendOutcome::fan, ZombieKind::deleted);
    }
    writer->runEnded(RunEnd::finished);
    const auto runs = writer->read([](QSqlDatabase& db) { return readRunSummaries(db); });
    ASSERT_EQ(runs.size(), 1u);
    // Two twins were judged twice each, yet the summary counts 2 checked, 1 zombie and 1 deleted:
    // each second judgement replaced its own twin's first one instead of being added.
    EXPECT_EQ(runs[0].checked, 2);
    EXPECT_EQ(runs[0].zombies, 1);
    EXPECT_EQ(runs[0].deleted, 1);
}

// After a new login the list may come in another order: the look-alike still to text can sit where the
// one already judged sat. Each write goes to the look-alike it is about, wherever the list puts it.
TEST(RunJournal, LookAlikesKeepTheirOwnOutcomesWhereverTheListPutsThemNow) {
    // Here row numbers describe the current list. After the resume, row 1 is the other twin, and
    // the already judged twin is told apart only by the remark it now carries.
    Journal journal;
    const auto twinAt = [](std::size_t row, const char* remark = "") {
        FriendKey twinKey = key("小王", remark);
        twinKey.listRow = row;
        return twinKey;
    };
    auto writer = journal.open();
    writer->runStarted({.account = kAccount}, {{key("小王"), FriendOutcome::pending, {}}, {key("小王"), FriendOutcome::pending, {}}});
    writer->friendSent(twinAt(1));
    writer->friendAwaited(twinAt(1));
    writer->friendJudged(twinAt(1), FriendOutcome::zombie, ZombieKind::deleted);
    // The first twin becomes a deleted zombie holding the remark ending 0001; the session then
    // ends, leaving the run unfinished.
    writer->remarkGiven(twinAt(1), fromUtf8("A0000Tarsel检测僵尸0001"));
    writer->runEnded(RunEnd::sessionEnded);

    // The next login lists the unjudged twin first.
    writer->runResumed(writer->unfinishedRun(kAccount)->id);
    writer->friendSent(twinAt(1));
    writer->friendAwaited(twinAt(1));
    // This zombie judgement must go to the twin that was still unjudged, not overwrite the first
    // twin's `deleted`.
    writer->friendJudged(twinAt(1), FriendOutcome::zombie, ZombieKind::blocked);
    writer->remarkGiven(twinAt(1), fromUtf8("A0000Tarsel检测僵尸0002"));
    // The end of the run numbers both again, the first zombie now at the second place.
    writer->remarkGiven(twinAt(2, "A0000Tarsel检测僵尸0001"), fromUtf8("A0000Tarsel检测僵尸0003"));

    const std::optional<UnfinishedRun> run = writer->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->friends.size(), 2u);
    // Order in `run->friends` is not asserted, so the kind and remark pairs are compared as a
    // multiset.
    std::multiset<std::pair<ZombieKind, std::string>> outcomes;
    for (const JournaledFriend& twin : run->friends) {
        EXPECT_EQ(twin.outcome, FriendOutcome::zombie);
        outcomes.insert({twin.type, toUtf8(twin.remarkGiven)});
    }
    EXPECT_EQ(outcomes, (std::multiset<std::pair<ZombieKind, std::string>>{
                            {ZombieKind::deleted, "A0000Tarsel检测僵尸0003"}, {ZombieKind::blocked, "A0000Tarsel检测僵尸0002"}}));
}

TEST(RunJournal, OffersToGoOnWithARunNeitherFinishedNorGivenUp) {
    // Each end paired with whether the run is offered again afterwards: killed, session ended,
    // closed and stopped are offered; finished and abandoned are not.
    const std::vector<std::pair<std::optional<RunEnd>, bool>> cases = {
        {std::nullopt, true},  // killed: no end written
        {RunEnd::sessionEnded, true},
        {RunEnd::closed, true},
        {RunEnd::finished, false},
        {RunEnd::stopped, true},
        {RunEnd::abandoned, false},
    };
    // A fresh journal for each case, and the writer is destroyed before a second journal object
    // reopens the file.
    for (const auto& [end, offered] : cases) {
        Journal journal;
        {
            auto writer = journal.open();
            writer->runStarted({.account = kAccount}, friends(2, 0));
            if (end) writer->runEnded(*end);
        }
        // The end value is printed as an int on failure, with -1 for the killed case.
        EXPECT_EQ(journal.open()->unfinishedRun(kAccount).has_value(), offered) << (end ? static_cast<int>(*end) : -1);
    }
}

// One friend is judged before the run is closed and two after it is resumed. The single summary
// must then show the run's own id and all 3 checked.
TEST(RunJournal, GoingOnWritesIntoTheSameRun) {
    Journal journal;
    long long id = 0;
    {
        auto writer = journal.open();
        writer->runStarted({.account = kAccount}, friends(3, 0));
        // Judging needs no preceding `friendSent` here; the outcome is kept either way.
        writer->friendJudged(key("好友0"), FriendOutcome::fan, ZombieKind::unknown);
        writer->runEnded(RunEnd::closed);
    }
    auto writer = journal.open();
    id = writer->unfinishedRun(kAccount)->id;
    writer->runResumed(id);
    writer->friendJudged(key("好友1"), FriendOutcome::zombie, ZombieKind::unknown);
    writer->friendJudged(key("好友2"), FriendOutcome::fan, ZombieKind::unknown);
    writer->runEnded(RunEnd::finished);
    // A finished run is no longer unfinished, and resuming did not create a second run in the
    // history.
    EXPECT_FALSE(writer->unfinishedRun(kAccount));
    const auto runs = writer->read([](QSqlDatabase& db) { return readRunSummaries(db); });
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, id);
    EXPECT_EQ(runs[0].checked, 3);
    EXPECT_EQ(runs[0].zombies, 1);
    // The finished run's `how` is the Chinese display text in the expected value.
    EXPECT_EQ(runs[0].how, fromUtf8("完成"));
}

// A name that a text conversion changes (a leading U+FEFF) must still find its friend after a restart,
// the texts of many runs are kept once, and nobody but the owner reads the file.
TEST(RunJournal, KeepsNamesByteForByteTextsOnceAndTheFileOwnerOnly) {
    // The first friend's nickname and remark both start with a byte-order mark. It must survive a
    // reopen byte for byte, so the friend is still found after a restart.
    Journal journal;
    const Text withMark = fromUtf8("\xEF\xBB\xBF小明");
    ASSERT_NE(withMark, fromUtf8("小明"));
    // A 100000-byte text makes any copy of the body per run obvious in the stored total.
    const std::vector<Text> texts = {Text(100000, 'x'), fromUtf8("你好")};
    {
        auto writer = journal.open();
        // Three runs with the same texts; the first two finish and the third stays open, so it is
        // the run found after the reopen.
        for (int run = 0; run < 3; ++run) {
            writer->runStarted({.account = kAccount, .texts = texts},
                               {{{withMark, withMark, fromUtf8("男"), fromUtf8("广东")}, FriendOutcome::pending, {}},
                                {key("好友"), FriendOutcome::pending, {}}});
            writer->friendJudged({withMark, withMark, fromUtf8("男"), fromUtf8("广东")}, FriendOutcome::fan,
                                 ZombieKind::unknown);
            if (run < 2) writer->runEnded(RunEnd::finished);
        }
        // One row in `texts` after three runs shows that a body is stored once and shared; three
        // copies would multiply the sum.
        const auto stored = writer->read([](QSqlDatabase& db) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT COUNT(*), SUM(length(body)) FROM texts"));
            query.next();
            return std::pair(query.value(0).toInt(), query.value(1).toInt());
        });
        EXPECT_EQ(stored, std::pair(1, 100007));
        // Checked while the writer is still open, where all three files are expected to exist,
        // each with owner read and write permissions only.
        for (const char* part : {"velmo.db", "velmo.db-wal", "velmo.db-shm"}) {
            const auto mode = std::filesystem::status(journal.dir.path() / part).permissions();
            EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << part;
        }
    }
    // A new journal object over the same file, which stands in for a restart.
    const std::optional<UnfinishedRun> run = journal.open()->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->friends.size(), 2u);
    EXPECT_EQ(run->friends[0].key.nickName, withMark);
    EXPECT_EQ(run->friends[0].key.remarkName, withMark);
    EXPECT_EQ(run->friends[0].outcome, FriendOutcome::fan);
}

// A journal written before names were kept as bytes opens, and its unfinished run is found and goes on.
TEST(RunJournal, AnOlderJournalIsUpgradedInPlace) {
    // The older schema is built by hand at `user_version` 1, with names stored as plain text. The
    // new journal must open it without reporting a problem and must continue its run.
    Journal journal;
    {
        // A separately named Qt connection, so it does not clash with the connection the journal
        // opens later.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(QString::fromStdString(journal.file().string()));
        ASSERT_TRUE(db.open());
        for (const char* statement : {
                 "CREATE TABLE runs(id INTEGER PRIMARY KEY, account_nick TEXT NOT NULL, account_uin TEXT NOT NULL,"
                 " started INTEGER NOT NULL, ended INTEGER, interval_ms INTEGER, texts TEXT, mode TEXT, how TEXT,"
                 " checked INTEGER, deleted INTEGER, blocked INTEGER, zombies INTEGER, remarked INTEGER)",
                 "CREATE TABLE friends(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),"
                 " position INTEGER NOT NULL, nick TEXT NOT NULL, remark TEXT NOT NULL, sex TEXT NOT NULL,"
                 " province TEXT NOT NULL, outcome TEXT NOT NULL, zombie_type TEXT, remark_given TEXT,"
                 " remark_verified INTEGER, decided INTEGER)",
                 "CREATE INDEX friends_by_nick ON friends(run_id, nick)",
                 "CREATE INDEX friends_by_outcome ON friends(run_id, outcome)",
                 "CREATE INDEX runs_by_account ON runs(account_uin, account_nick)",
                 "INSERT INTO runs(id, account_nick, account_uin, started, texts) VALUES(1, '小明', '2088001', 1, '你好')",
                 "INSERT INTO friends(run_id, position, nick, remark, sex, province, outcome)"
                 " VALUES(1, 1, '好友0', '', '男', '广东', 'fan'), (1, 2, '好友1', '', '男', '广东', 'pending')",
                 "PRAGMA user_version = 1"}) {
            ASSERT_TRUE(QSqlQuery(db).exec(QString::fromUtf8(statement))) << statement;
        }
        db.close();
    }
    // Removed only after the block's `db` handle is gone, since Qt expects no live handle when a
    // connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    auto writer = journal.open();
    const std::optional<UnfinishedRun> run = writer->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    EXPECT_EQ(outcomesByName(*run), (std::map<Text, FriendOutcome>{{fromUtf8("好友0"), FriendOutcome::fan},
                                                                   {fromUtf8("好友1"), FriendOutcome::pending}}));
    // After the upgrade, the old run takes new judgements like any other run.
    writer->runResumed(run->id);
    writer->friendJudged(key("好友1"), FriendOutcome::zombie, ZombieKind::deleted);
    EXPECT_EQ(outcomesByName(*writer->unfinishedRun(kAccount)).at(fromUtf8("好友1")), FriendOutcome::zombie);
    EXPECT_TRUE(journal.told.empty());
}

// A zombie renumbered at the end of the run keeps the remark before too, and is found by either; a notice that
// came before the send's reply was read is not undone by the text's "waiting".
TEST(RunJournal, KeepsTheRemarkBeforeTheNewestAndANoticeBeforeTheWait) {
    // Friend 0 is judged a zombie before its send is awaited, so the later `friendAwaited` must
    // not set it back to waiting. It then gets a sending remark and an end-of-run remark, and both
    // are kept.
    Journal journal;
    auto writer = journal.open();
    writer->runStarted({.account = kAccount}, friends(2, 0));
    const Text sending = fromUtf8("A0000Tarsel检测僵尸0003");
    const Text atTheEnd = fromUtf8("A0000Tarsel检测僵尸0000");
    writer->friendSent(key("好友0"));
    writer->friendJudged(key("好友0"), FriendOutcome::zombie, ZombieKind::deleted);
    writer->friendAwaited(key("好友0"));
    writer->remarkGiven(key("好友0"), sending);
    // The key carries the sending remark, so this finds the friend by the remark it was given and
    // renumbers it.
    writer->remarkGiven({fromUtf8("好友0"), sending, fromUtf8("男"), fromUtf8("广东")}, atTheEnd);
    writer->friendSent(key("好友1"));
    writer->friendAwaited(key("好友1"));
    const std::optional<UnfinishedRun> run = writer->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->friends.size(), 2u);
    EXPECT_EQ(run->friends[0].outcome, FriendOutcome::zombie);
    EXPECT_EQ(run->friends[0].remarkGiven, atTheEnd);
    EXPECT_EQ(run->friends[0].remarkGivenBefore, sending);
    // Friend 1 was sent and awaited with no notice, so it is `waiting`.
    EXPECT_EQ(run->friends[1].outcome, FriendOutcome::waiting);
    // Still found by the remark the service may hold yet.
    writer->friendJudged({fromUtf8("好友0"), sending, fromUtf8("男"), fromUtf8("广东")}, FriendOutcome::zombie, ZombieKind::blocked);
    EXPECT_EQ(writer->unfinishedRun(kAccount)->friends[0].type, ZombieKind::blocked);
}

// A notice may come after the run stopped: it judges a friend the run texted, never one it did not.
TEST(RunJournal, ANoticeAfterTheStopJudgesOnlyAFriendTheRunTexted) {
    // Friends 0 to 3 are ticked and friend 4 is left out. Friends 1 to 3 were texted and friend 3
    // was judged a fan. After the stop, a zombie notice for each of the five changes only friends
    // 1, 2 and 3, with friend 3's fan verdict overwritten, so friend 0 stays pending and friend 4
    // stays left out.
    Journal journal;
    auto writer = journal.open();
    writer->runStarted({.account = kAccount}, friends(4, 1));
    writer->friendSent(key("好友1"));
    writer->friendSent(key("好友2"));
    writer->friendAwaited(key("好友2"));
    writer->friendSent(key("好友3"));
    writer->friendAwaited(key("好友3"));
    writer->friendJudged(key("好友3"), FriendOutcome::fan, ZombieKind::unknown);
    writer->runEnded(RunEnd::stopped);
    for (int i = 0; i < 5; ++i) {
        writer->friendJudged(key(("好友" + std::to_string(i)).c_str()), FriendOutcome::zombie, ZombieKind::deleted);
    }
    const std::optional<UnfinishedRun> run = writer->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    std::vector<FriendOutcome> outcomes;
    for (const JournaledFriend& entry : run->friends) outcomes.push_back(entry.outcome);
    EXPECT_EQ(outcomes, (std::vector<FriendOutcome>{FriendOutcome::pending, FriendOutcome::zombie, FriendOutcome::zombie,
                                                    FriendOutcome::zombie, FriendOutcome::leftOut}));
}

// A real kill -9 of a process writing the journal: every outcome it had committed is there.
TEST(RunJournal, AKilledProcessLosesAtMostTheFriendInFlight) {
    Journal journal;
    // The child writes through its own journal and kills itself with SIGKILL, so no destructor or
    // exit path runs. The parent then reads what reached the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's callback discards all text; only the parent's `Journal` records what it is
        // told.
        RunJournal writer(journal.file(), [](const Text&) {});
        writer.runStarted({.account = kAccount}, friends(8, 0));
        for (int i = 0; i < 5; ++i) {
            const FriendKey friendKey = key(("好友" + std::to_string(i)).c_str());
            writer.friendSent(friendKey);
            writer.friendJudged(friendKey, i == 2 ? FriendOutcome::zombie : FriendOutcome::fan, ZombieKind::unknown);
        }
        writer.friendSent(key("好友5"));
        writer.unfinishedRun(kAccount);  // everything before is committed once this answers
        writer.friendJudged(key("好友5"), FriendOutcome::fan, ZombieKind::unknown);  // may or may not be
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The parent opens the file only after the child has died; this reopen must find the run, not
    // a broken file.
    const std::optional<UnfinishedRun> run = journal.open()->unfinishedRun(kAccount);
    ASSERT_TRUE(run);
    const auto outcomes = outcomesByName(*run);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(outcomes.at(fromUtf8("好友" + std::to_string(i))), i == 2 ? FriendOutcome::zombie : FriendOutcome::fan);
    }
    const FriendOutcome inFlight = outcomes.at(fromUtf8("好友5"));
    // Friend 5's judgement was written just before the kill, so either state is accepted. Friend 6
    // was never touched and must still be pending.
    EXPECT_TRUE(inFlight == FriendOutcome::sent || inFlight == FriendOutcome::fan);
    EXPECT_EQ(outcomes.at(fromUtf8("好友6")), FriendOutcome::pending);
    EXPECT_TRUE(journal.told.empty());
}

// Three kinds of unusable file: 5000 bytes of 'x', a real journal truncated to half its size, and
// a journal marked with a schema version one past `kJournalSchemaVersion`. Each must be renamed to
// a `velmo.db.bad-` name, reported once, and replaced by a working journal.
TEST(RunJournal, MovesAnUnusableFileAsideAndStartsANewOne) {
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> cases = {
        {"garbage", [](const std::filesystem::path& file) { writeTextFile(file, std::string(5000, 'x')); }},
        {"cut short",
         [](const std::filesystem::path& file) {
             {
                 RunJournal writer(file, [](const Text&) {});
                 // 300 friends make the file large enough that cutting it in half damages written
                 // content.
                 writer.runStarted({.account = kAccount}, friends(300, 0));
             }
             std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         }},
        {"from a newer Velmo",
         [](const std::filesystem::path& file) {
             { RunJournal writer(file, [](const Text&) {}); }
             // A raw Qt connection bumps `user_version` above what this build knows. The handle is
             // cleared and the connection removed, so the journal under test is the only user of
             // the file.
             auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
             db.setDatabaseName(QString::fromStdString(file.string()));
             db.open();
             QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(kJournalSchemaVersion + 1));
             db.close();
             db = QSqlDatabase();
             QSqlDatabase::removeDatabase(QStringLiteral("newer"));
         }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        Journal journal;
        spoil(journal.file());
        auto writer = journal.open();
        writer->runStarted({.account = kAccount}, friends(2, 0));
        // A run can be started and found again in the replacement file.
        EXPECT_TRUE(writer->unfinishedRun(kAccount));
        ASSERT_EQ(journal.told.size(), 1u);
        EXPECT_TRUE(journal.told[0].starts_with(fromUtf8("检测记录文件已损坏，已改名为 velmo.db.bad-")));
        int aside = 0;
        // Exactly one file in the directory carries the `bad-` prefix, so the broken file was
        // moved, not copied twice or deleted.
        for (const auto& entry : std::filesystem::directory_iterator(journal.dir.path())) {
            aside += entry.path().filename().string().starts_with("velmo.db.bad-") ? 1 : 0;
        }
        EXPECT_EQ(aside, 1);
    }
}

// The file is opened at the journal's first task, not at start-up: a window closed before any
// screening neither loads SQLite nor moves a broken file aside.
TEST(RunJournal, IsOpenedAtItsFirstTask) {
    Journal journal;
    // Creating and destroying a journal with no task performed must not create the file.
    journal.open().reset();
    EXPECT_FALSE(std::filesystem::exists(journal.file()));
    {
        std::ofstream(journal.file()) << "not a journal";
        journal.open().reset();
        // 13 is the length of "not a journal": the content was left untouched and nothing was
        // reported yet.
        EXPECT_EQ(std::filesystem::file_size(journal.file()), 13u);
        EXPECT_TRUE(journal.told.empty());
    }
    // The first task opens the file, finds it unusable, and reports that exactly once.
    journal.open()->unfinishedRun(kAccount);
    EXPECT_EQ(journal.told.size(), 1u);
}

// A full disk is no broken file: the journal with its history stays where it is, and the next start uses it.
TEST(RunJournal, AFullDiskLeavesAGoodFileInPlace) {
    // The parent writes a good journal with an unfinished run. A child then limits file size to 1
    // byte, so every write that grows the file fails. The failure must be reported through
    // `losingResults` and must not count as a broken file.
    Journal journal;
    {
        auto writer = journal.open();
        writer->runStarted({.account = kAccount}, friends(3, 0));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No file may grow by a byte: as full as a disk gets.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit noRoom{1, 1};
        ::setrlimit(RLIMIT_FSIZE, &noRoom);
        RunJournal full(journal.file(), [](const Text&) {});
        full.runStarted({.account = kAccount}, friends(3, 0));
        full.unfinishedRun(kAccount);  // the start has been tried once this answers
        ::_exit(full.losingResults() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child exits 0 only if the journal reported that it was losing results.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run was not said to be losing its results";

    // No file was moved aside: a full disk does not make the journal treat the good file as
    // broken.
    for (const auto& entry : std::filesystem::directory_iterator(journal.dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("velmo.db.bad-")) << entry.path();
    }
    // With no limit, the parent still finds the earlier unfinished run. A new start succeeds
    // without losing results and without reporting anything.
    auto roomy = journal.open();
    EXPECT_TRUE(roomy->unfinishedRun(kAccount));
    roomy->runStarted({.account = kAccount}, friends(3, 0));
    roomy->unfinishedRun(kAccount);
    EXPECT_FALSE(roomy->losingResults());
    EXPECT_TRUE(journal.told.empty());
}

// Three runs: first a finished run with zombies 0 (deleted) and 2 (blocked), both remarked; then a
// stopped run; then a finished run where 0 is still deleted, 1 newly deleted and 2 a fan again.
// The last run is compared with the first finished run, skipping the stopped one.
TEST(RunHistory, ListsRunsNewestFirstAndComparesEachFinishedRunWithTheFinishedRunBefore) {
    Journal journal;
    auto writer = journal.open();
    const Text deletedNotice = fromUtf8("好友0开启了朋友验证，你还不是他（她）朋友。请先发送朋友验证请求，对方验证通过后，才能聊天。");
    const Text given0 = fromUtf8("A0000Tarsel检测僵尸0000");
    const Text given2 = fromUtf8("A0000Tarsel检测僵尸0001");
    writer->runStarted({.account = kAccount}, friends(4, 0));
    // The optional fourth argument is the notice text, kept and shown again in the comparison and
    // the zombie list.
    writer->friendJudged(key("好友0"), FriendOutcome::zombie, ZombieKind::deleted, deletedNotice);
    writer->remarkGiven(key("好友0"), given0);
    writer->friendJudged(key("好友1"), FriendOutcome::fan, ZombieKind::unknown);
    writer->friendJudged(key("好友2"), FriendOutcome::zombie, ZombieKind::blocked, fromUtf8("消息已发出，但被对方拒收了。"));
    writer->remarkGiven(key("好友2"), given2);
    writer->friendJudged(key("好友3"), FriendOutcome::fan, ZombieKind::unknown);
    writer->runEnded(RunEnd::finished);
    // The account's first finished run has no earlier finished run, so it has no comparison.
    EXPECT_FALSE(writer->lastComparison().withRunBefore);  // the account's first: nothing to compare with
    // A stopped run in between is no run to compare with.
    writer->runStarted({.account = kAccount}, friends(4, 0));
    writer->friendJudged(key("好友3"), FriendOutcome::zombie, ZombieKind::deleted);
    writer->runEnded(RunEnd::stopped);
    // The zombies of the first run now carry the remarks it gave them; 好友2 made friends again, 好友1 deleted the user.
    writer->runStarted({.account = kAccount}, {{key("好友0", "A0000Tarsel检测僵尸0000"), FriendOutcome::pending, {}},
                                               {key("好友1"), FriendOutcome::pending, {}},
                                               {key("好友2", "A0000Tarsel检测僵尸0001"), FriendOutcome::pending, {}},
                                               {key("好友3"), FriendOutcome::pending, {}}});
    // The third run's keys carry the remarks the first run gave, so the journal must match friends
    // 0 and 2 to their earlier entries through those remarks.
    writer->friendJudged(key("好友0", "A0000Tarsel检测僵尸0000"), FriendOutcome::zombie, ZombieKind::deleted, deletedNotice);
    writer->friendJudged(key("好友1"), FriendOutcome::zombie, ZombieKind::deleted, fromUtf8("请先发送朋友验证请求"));
    writer->friendJudged(key("好友2", "A0000Tarsel检测僵尸0001"), FriendOutcome::fan, ZombieKind::unknown);
    writer->friendJudged(key("好友3"), FriendOutcome::fan, ZombieKind::unknown);
    writer->runEnded(RunEnd::finished);

    const RunComparison comparison = writer->lastComparison();
    EXPECT_TRUE(comparison.withRunBefore);
    // One friend was added (friend 1, newly a zombie) and one restored (friend 2, a fan again).
    // Friend 3, a fan in both finished runs, does not appear, which leaves three compared friends.
    EXPECT_EQ(comparison.added, 1);
    EXPECT_EQ(comparison.restored, 1);
    std::map<Text, ComparedFriend> compared;
    for (const ComparedFriend& entry : comparison.friends) compared[entry.journaled.key.nickName] = entry;
    ASSERT_EQ(compared.size(), 3u);
    EXPECT_EQ(compared[fromUtf8("好友0")].change, FriendChange::none);
    EXPECT_EQ(compared[fromUtf8("好友0")].notice, deletedNotice);
    EXPECT_GT(compared[fromUtf8("好友0")].noticeTime, 0);
    EXPECT_EQ(compared[fromUtf8("好友1")].change, FriendChange::added);
    EXPECT_EQ(compared[fromUtf8("好友2")].change, FriendChange::restored);

    const auto runs = writer->read([](QSqlDatabase& db) { return readRunSummaries(db); });
    ASSERT_EQ(runs.size(), 3u);
    // Summaries are listed newest first, so index 0 is the last run and index 2 the first.
    EXPECT_GT(runs[0].id, runs[1].id);
    EXPECT_EQ(runs[0].checked, 4);
    // The last run has 2 deleted, friends 0 and 1, and 0 blocked, since friend 2 is now a fan.
    EXPECT_EQ(runs[0].deleted, 2);
    EXPECT_EQ(runs[0].blocked, 0);
    EXPECT_EQ(runs[0].how, fromUtf8("完成"));
    EXPECT_EQ(std::pair(runs[0].added, runs[0].restored), std::pair(1, 1));
    // -1 marks runs without a comparison: the stopped run and the account's first run.
    EXPECT_EQ(std::pair(runs[1].added, runs[1].restored), std::pair(-1, -1));
    EXPECT_EQ(runs[1].how, fromUtf8("停止"));
    EXPECT_EQ(std::pair(runs[2].added, runs[2].restored), std::pair(-1, -1));
    // The first run remarked its two zombies, friends 0 and 2.
    EXPECT_EQ(runs[2].remarked, 2);
    // Found first by the first run, found again by the last.
    EXPECT_EQ(compared[fromUtf8("好友0")].firstFound, runs[2].started);
    // Friend 0 dates from the first run, where it was first found; friend 1 was found only by the
    // last run.
    EXPECT_EQ(compared[fromUtf8("好友1")].firstFound, runs[0].started);

    // The last run's zombies in list order; `isNew` is false for friend 0, a zombie before, and
    // true for friend 1.
    const auto zombies = writer->read([id = runs[0].id](QSqlDatabase& db) { return readRunZombies(db, id); });
    ASSERT_EQ(zombies.size(), 2u);
    EXPECT_EQ(zombies[0].nickName, fromUtf8("好友0"));
    EXPECT_FALSE(zombies[0].isNew);
    EXPECT_EQ(zombies[0].type, fromUtf8("删除"));
    EXPECT_EQ(zombies[0].notice, deletedNotice);
    EXPECT_EQ(zombies[1].nickName, fromUtf8("好友1"));
    EXPECT_TRUE(zombies[1].isNew);
}

// The daily cap counts the friends each account's runs texted since a time, whichever run texted them.
TEST(RunJournal, CountsTheFriendsAnAccountTextedSinceATime) {
    // `textedSince` counts per account and per run. In this account's first run, friend 0 (texted
    // twice) and friend 1 count 2. Its third run counts friend 1 again, giving 3. The other
    // account's run counts 1.
    Journal journal;
    auto writer = journal.open();
    const RunAccount other{fromUtf8("小红"), "2088002"};
    writer->runStarted({.account = kAccount}, friends(3, 0));
    writer->friendSent(key("好友0"));
    writer->friendSent(key("好友0"));  // the same friend texted again after a refusal counts once
    writer->friendSent(key("好友1"));
    writer->runEnded(RunEnd::stopped);
    writer->runStarted({.account = other}, friends(2, 0));
    writer->friendSent(key("好友0"));
    writer->runEnded(RunEnd::stopped);
    writer->runStarted({.account = kAccount}, friends(2, 0));
    writer->friendSent(key("好友1"));
    EXPECT_EQ(writer->textedSince(kAccount, 0), 3);
    EXPECT_EQ(writer->textedSince(other, 0), 1);
    // A time 60 seconds in the future excludes every send made so far, giving 0.
    EXPECT_EQ(writer->textedSince(kAccount, QDateTime::currentSecsSinceEpoch() + 60), 0);
}
