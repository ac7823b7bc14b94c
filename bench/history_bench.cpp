// How the history scales: a journal of 100 runs of 5,000 friends each (a fifth
// of them zombies, all remarked), then the time to read the list of runs (what
// opening "检测记录" waits for) and one run's zombies (choosing a run), and the
// database's size per run.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "history/run_history.h"
#include "history/run_journal.h"
#include "text/code_pages.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 100;
constexpr int kFriends = 5000;

template <class Read>
double millisecondsOf(velmo::RunJournal& journal, Read read) {
    std::promise<double> took;
    journal.post([&](QSqlDatabase& database) {
        const auto start = Clock::now();
        read(database);
        took.set_value(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    });
    return took.get_future().get();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmo;
    QCoreApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmo-history-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "velmo.db";
    RunJournal journal(file, [](const Text& problem) { std::fprintf(stderr, "%s\n", toUtf8(problem).c_str()); });

    const RunAccount account{fromUtf8("小明"), "2088001"};
    const auto keyOf = [](int i) {
        return FriendKey{fromUtf8("好友" + std::to_string(i)), {}, fromUtf8(i % 2 ? "男" : "女"), fromUtf8("广东")};
    };
    // Most outcomes go in one statement per run: a transaction per friend, as a run writes them,
    // would take the disk's sync time 500,000 times over. The last run is written as a run does.
    const auto judgeTheRest = [&journal](int run) {
        journal.post([run](QSqlDatabase& database) {
            QSqlQuery query(database);
            query.exec(QStringLiteral("UPDATE friends SET outcome = CASE WHEN (position - 1 + %1) % 5 = 0 THEN 'zombie' ELSE 'fan' END,"
                                      " remark_given = CASE WHEN (position - 1 + %1) % 5 = 0 THEN 'A0000' || position END"
                                      " WHERE run_id = (SELECT MAX(id) FROM runs) AND outcome = 'pending'")
                           .arg(run));
        });
    };
    constexpr int kTimedFriends = 500;
    double perFriend = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<JournaledFriend> friends;
        for (int i = 0; i < kFriends; ++i) friends.push_back({keyOf(i), FriendOutcome::pending, {}});
        journal.runStarted({.account = account, .intervalMilliseconds = 1000, .texts = {fromUtf8("你好")}}, std::move(friends));
        if (run == kRuns - 1) {
            journal.unfinishedRun(account);
            const auto start = Clock::now();
            for (int i = 0; i < kTimedFriends; ++i) {
                journal.friendJudged(keyOf(i), (i + run) % 5 == 0 ? FriendOutcome::zombie : FriendOutcome::fan, ZombieKind::unknown);
            }
            journal.unfinishedRun(account);  // waits for every write
            perFriend = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kTimedFriends;
        }
        judgeTheRest(run);
        journal.runEnded(RunEnd::finished);
    }
    journal.unfinishedRun(account);

    long long newest = 0;
    const double listing = millisecondsOf(journal, [&](QSqlDatabase& db) { newest = readRunSummaries(db).front().id; });
    const double choosing = millisecondsOf(journal, [&](QSqlDatabase& db) { readRunZombies(db, newest); });
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(file, ignored) + std::filesystem::file_size(dir / "velmo.db-wal", ignored);
    std::printf("one friend's outcome, its own transaction synced to disk: %.2f ms on the journal's thread\n", perFriend);
    std::printf("list of runs (opening 检测记录): %.1f ms   limit 100 ms\n", listing);
    std::printf("one run's zombies (choosing a run): %.1f ms   limit 100 ms\n", choosing);
    std::printf("database: %.2f MB, %.0f KB per run   limit 1 MB per run\n", bytes / 1e6, bytes / 1e3 / kRuns);
    std::filesystem::remove_all(dir);
    return 0;
}
