// The run journal: every screening run and each friend's outcome, kept in
// velmo.db in the run directory as it is decided, one small transaction per
// friend. The writes go to a thread of the journal's own, in the order they
// were told, so the GUI never waits on the disk, and a run only when it must
// (before a zombie's remark goes out); a kill loses at most what that thread
// had not yet committed.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/run_journal_port.h"

namespace velmo {

class RunJournal final : public RunJournalPort {
public:
    // Opens (or starts) the file on the journal's thread when the first task comes. `tell` hears, once and on that thread,
    // when results cannot be kept or an unusable file was moved aside.
    RunJournal(std::filesystem::path file, std::function<void(const Text&)> tell);
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    // Commits what was told, then closes the file.
    ~RunJournal() override;

    // Runs `task` on the journal's thread with its connection (not open when there is no journal).
    void post(std::function<void(QSqlDatabase&)> task);
    // The same, waiting for what `read` answers: never on the GUI thread.
    template <class Read>
    auto read(Read read) -> decltype(read(std::declval<QSqlDatabase&>()));

    void runStarted(const RunStartInfo& info, std::vector<JournaledFriend> friends) override;
    void runResumed(long long runId) override;
    void friendSent(const FriendKey& key) override;
    void friendAwaited(const FriendKey& key) override;
    void friendJudged(const FriendKey& key, FriendOutcome outcome, ZombieKind type, const Text& notice = {}) override;
    void remarkGiven(const FriendKey& key, const Text& remark) override;
    void awaitWrites() override;
    void runEnded(RunEnd how) override;
    // Wait for the journal's thread: never call them on the GUI thread.
    RunComparison lastComparison() override;
    int textedSince(const RunAccount& account, std::int64_t since) override;
    // Waits for the journal's thread: never call it on the GUI thread.
    std::optional<UnfinishedRun> unfinishedRun(const RunAccount& account) override;
    bool readable() override;
    std::vector<GivenRemarks> remarksGiven(const RunAccount& account) override;
    bool losingResults() const override { return losing_; }

private:
    void serve(const std::filesystem::path& file);
    // A write to the run going on (or, unless `onlyWhileOpen`, to the last run), in a transaction of
    // its own; a failed one is said once.
    // The friend's text is going out, or the service took it; a friend already judged stays judged.
    void markUndecided(const FriendKey& key, FriendOutcome outcome);
    void write(std::function<bool(QSqlDatabase&, long long runId)> change, bool onlyWhileOpen = true);
    void tellFailureOnce();

    std::function<void(const Text&)> tell_;
    QString connectionName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(QSqlDatabase&)>> tasks_;
    bool closing_ = false;
    // The journal thread's own.
    long long runId_ = 0;     // the run last started or resumed
    bool runOpen_ = false;    // it has not ended since
    long long lastFinished_ = 0;  // the run that finished last, since the journal opened
    bool failureTold_ = false;
    std::atomic<bool> losing_ = false;  // written on the journal's thread, read by the run's
    std::thread thread_;
};

template <class Read>
auto RunJournal::read(Read read) -> decltype(read(std::declval<QSqlDatabase&>())) {
    std::promise<decltype(read(std::declval<QSqlDatabase&>()))> answer;
    post([&answer, &read](QSqlDatabase& database) { answer.set_value(read(database)); });
    return answer.get_future().get();
}

}  // namespace velmo
