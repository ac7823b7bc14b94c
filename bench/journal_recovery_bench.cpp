// What kill -9 costs the journal: a child process writes a run of 3,000 friends
// as a run does (the text going out, the friend judged, every fifth a zombie
// given its remark), a friend every 50 ms (twenty times a 1 s interval's pace),
// and says after each which friend it told the journal; it is killed after 60
// friends. Then, as the next start of Velmo does, the journal is opened (SQLite
// rolls the write-ahead log forward, and Velmo checks the file) and the
// unfinished run read back. Printed: the time from the kill to that run in hand,
// and how many friends the child had told the journal of that are not in it.
// Three times each, on a journal holding only the killed run and on one that
// also holds a history of 100 runs of 5,000.
//
//   journal_recovery_bench            the figures
//   journal_recovery_bench writer F   (the child) writes the run into journal file F
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/run_journal.h"
#include "text/code_pages.h"

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRunFriends = 3000;
constexpr int kKillAfter = 60;
constexpr int kHistoryRuns = 100;
constexpr int kHistoryFriends = 5000;
constexpr auto kPace = std::chrono::milliseconds(50);

const RunAccount& account() {
    static const RunAccount theAccount{fromUtf8("小明"), "2088001"};
    return theAccount;
}

FriendKey keyOf(int i) {
    return FriendKey{fromUtf8("好友" + std::to_string(i)), {}, fromUtf8(i % 2 ? "男" : "女"), fromUtf8("广东")};
}

void startRun(RunJournal& journal, int friends) {
    std::vector<JournaledFriend> entries;
    for (int i = 0; i < friends; ++i) entries.push_back({keyOf(i), FriendOutcome::pending, {}});
    journal.runStarted({.account = account(), .intervalMilliseconds = 1000, .texts = {fromUtf8("你好")}}, std::move(entries));
}

// The child: tells the journal friend after friend until it is killed.
int writeUntilKilled(const fs::path& file) {
    RunJournal journal(file, [](const Text&) {});
    startRun(journal, kRunFriends);
    journal.unfinishedRun(account());  // the run's rows are in before the first friend, as in a run
    for (int i = 0; i < kRunFriends; ++i) {
        const bool zombie = i % 5 == 0;
        journal.friendSent(keyOf(i));
        journal.friendJudged(keyOf(i), zombie ? FriendOutcome::zombie : FriendOutcome::fan, ZombieKind::deleted);
        if (zombie) {
            journal.remarkGiven(keyOf(i), fromUtf8("A0000Tarsel检测僵尸" + std::to_string(i)));
            journal.awaitWrites();  // as before a remark goes out
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
        std::this_thread::sleep_for(kPace);
    }
    return 0;
}

// Earlier runs, all ended, written in one statement per run, then the file closed (its log folded in).
void writeHistory(const fs::path& file) {
    RunJournal journal(file, [](const Text&) {});
    for (int run = 0; run < kHistoryRuns; ++run) {
        startRun(journal, kHistoryFriends);
        journal.post([](QSqlDatabase& database) {
            QSqlQuery(database).exec(QStringLiteral(
                "UPDATE friends SET outcome = CASE WHEN position % 5 = 0 THEN 'zombie' ELSE 'fan' END,"
                " remark_given = CASE WHEN position % 5 = 0 THEN 'A0000' || position END"
                " WHERE run_id = (SELECT MAX(id) FROM runs)"));
        });
        journal.runEnded(RunEnd::finished);
    }
    journal.unfinishedRun(account());
}

struct Trial {
    double milliseconds = 0;
    int told = 0;    // friends the child had told the journal of
    int judged = 0;  // friends the journal holds judged
};

Trial killAndRecover(const fs::path& file) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string mode = "writer";
    std::string path = file.string();
    char* arguments[] = {self.data(), mode.data(), path.data(), nullptr};
    pid_t child = -1;
    posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);

    FILE* told = ::fdopen(pipeEnds[0], "r");
    Trial trial;
    int friendNumber = -1;
    while (trial.told < kKillAfter && std::fscanf(told, "%d", &friendNumber) == 1) trial.told = friendNumber + 1;
    const auto killedAt = Clock::now();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    {
        RunJournal journal(file, [](const Text& problem) { std::fprintf(stderr, "%s\n", toUtf8(problem).c_str()); });
        const std::optional<UnfinishedRun> run = journal.unfinishedRun(account());
        trial.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - killedAt).count();
        for (const JournaledFriend& entry : run ? run->friends : std::vector<JournaledFriend>{}) {
            trial.judged += entry.outcome == FriendOutcome::fan || entry.outcome == FriendOutcome::zombie ? 1 : 0;
        }
    }
    // What the child had said before the kill reached it.
    while (std::fscanf(told, "%d", &friendNumber) == 1) trial.told = friendNumber + 1;
    std::fclose(told);
    return trial;
}

void measure(const char* label, const fs::path& dir, const fs::path& base) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir / ("trial" + std::to_string(i)) / "velmo.db";
        fs::create_directories(file.parent_path());
        if (!base.empty()) fs::copy_file(base, file);
        const Trial trial = killAndRecover(file);
        times.push_back(trial.milliseconds);
        std::printf("%s, trial %d: kill -9 to the unfinished run read back %.1f ms; told %d friends, %d judged in the "
                    "journal, lost %d\n",
                    label, i + 1, trial.milliseconds, trial.told, trial.judged, trial.told - trial.judged);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms\n", label, times[1]);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "writer") == 0) return writeUntilKilled(argv[2]);

    const fs::path dir = fs::temp_directory_path() / "velmo-journal-recovery-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    measure("journal of the killed run alone", dir / "alone", {});
    const fs::path history = dir / "history" / "velmo.db";
    fs::create_directories(history.parent_path());
    writeHistory(history);
    std::printf("history of %d runs of %d friends: %.1f MB\n", kHistoryRuns, kHistoryFriends, fs::file_size(history) / 1e6);
    measure("journal with the history beside the killed run", dir / "with-history", history);
    fs::remove_all(dir);
    return 0;
}
