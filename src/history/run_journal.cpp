#include "history/run_journal.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <future>

#include "core/local_time.h"
#include "history/journal_schema.h"
#include "history/journal_values.h"
#include "history/run_comparison.h"
#include "history/run_history.h"
#include "text/code_pages.h"
#include "text/text_files.h"

namespace velmo {
namespace {

// The friend of the run with that key. A zombie remark the run gave (the newest, or the one before,
// which the service still holds when a kill came between the two) stands for the remark the friend had
// when the run started. An unticked friend is never sent nor judged: it must not take a ticked
// look-alike's outcome.
// Of friends alike in every kept field, the one in the state the write moves on from (`rank`: an SQL
// expression over the row, lowest first), then the one at the friend's place in the list. Places alone
// cannot tell: after a new login the list comes in another order, and a judged look-alike may sit at
// the place an unjudged one had.
QString friendOfKey(const char* rank) {
    return QStringLiteral(
               "(SELECT id FROM friends WHERE run_id = :run AND nick = :nick AND sex = :sex AND province = :province"
               " AND (remark = :remark OR remark_given = :remark OR remark_given_before = :remark)"
               " AND outcome <> 'left_out' ORDER BY ") +
           QLatin1String(rank) + QStringLiteral(", position = :near DESC, position LIMIT 1)");
}

// Which look-alike each write is about: a text goes to one not yet texted, its reply and verdict go to
// one awaiting them, a notice (a zombie's, or a refusal) may come after the friend passed for a fan, and a remark goes to the zombie
// that holds the remark being replaced, else to one that has none from the run.
constexpr const char* kToSend = "outcome <> 'pending'";
constexpr const char* kToAwait = "CASE outcome WHEN 'sent' THEN 0 WHEN 'pending' THEN 1 ELSE 2 END";
constexpr const char* kToJudge =
    "CASE outcome WHEN 'waiting' THEN 0 WHEN 'sent' THEN 1 WHEN 'pending' THEN 2 WHEN 'fan' THEN 3 ELSE 4 END";
constexpr const char* kNoticed =
    "CASE outcome WHEN 'waiting' THEN 0 WHEN 'sent' THEN 1 WHEN 'fan' THEN 2 WHEN 'pending' THEN 3 ELSE 4 END";
constexpr const char* kToRemark =
    "CASE WHEN remark_given = :remark THEN 0 WHEN outcome = 'zombie' AND remark_given IS NULL THEN 1"
    " WHEN outcome = 'zombie' THEN 2 ELSE 3 END";

QVariant now() { return static_cast<qlonglong>(secondsSinceEpochNow()); }

void bindKey(QSqlQuery& query, long long runId, const FriendKey& key) {
    query.bindValue(QStringLiteral(":run"), runId);
    query.bindValue(QStringLiteral(":nick"), journalText(key.nickName));
    query.bindValue(QStringLiteral(":sex"), journalText(key.sex));
    query.bindValue(QStringLiteral(":province"), journalText(key.province));
    query.bindValue(QStringLiteral(":remark"), journalText(key.remarkName));
    query.bindValue(QStringLiteral(":near"), static_cast<qulonglong>(key.listRow));
}

// The texts of a run, one a line, as the texts file holds them.
QVariant joinedTexts(const std::vector<Text>& texts) {
    Text lines;
    for (std::size_t i = 0; i < texts.size(); ++i) lines += (i == 0 ? "" : "\n") + texts[i];
    return journalText(lines);
}

// The id of the texts in the journal, kept once however many runs send them: a long texts file would
// otherwise grow the journal by its size at every run. 0 when they cannot be kept.
long long textsId(QSqlDatabase& database, const QVariant& texts) {
    QSqlQuery found(database);
    found.prepare(QStringLiteral("SELECT id FROM texts WHERE length(body) = length(:body) AND body = :body"));
    found.bindValue(QStringLiteral(":body"), texts);
    if (!found.exec()) return 0;
    if (found.next()) return found.value(0).toLongLong();
    QSqlQuery added(database);
    added.prepare(QStringLiteral("INSERT INTO texts(body) VALUES(?)"));
    added.addBindValue(texts);
    return added.exec() ? added.lastInsertId().toLongLong() : 0;
}

bool insertRun(QSqlDatabase& database, const RunStartInfo& info, long long& runId) {
    const long long texts = textsId(database, joinedTexts(info.texts));
    if (texts == 0) return false;
    QSqlQuery query(database);
    query.prepare(QStringLiteral(
        "INSERT INTO runs(account_nick, account_uin, started, interval_ms, texts_id, mode)"
        " VALUES(?, ?, ?, ?, ?, ?)"));
    query.addBindValue(journalText(info.account.nickName));
    query.addBindValue(QString::fromStdString(info.account.uin));
    query.addBindValue(now());
    query.addBindValue(info.intervalMilliseconds);
    query.addBindValue(texts);
    query.addBindValue(info.remarkWhileSending ? QStringLiteral("remark_while_sending")
                                               : QStringLiteral("remark_after_run"));
    if (!query.exec()) return false;
    runId = query.lastInsertId().toLongLong();
    return true;
}

bool insertFriends(QSqlDatabase& database, long long runId, const std::vector<JournaledFriend>& friends) {
    QSqlQuery query(database);
    query.prepare(QStringLiteral("INSERT INTO friends(run_id, position, nick, remark, sex, province, city, outcome)"
                                 " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
    int position = 0;
    for (const JournaledFriend& entry : friends) {
        query.addBindValue(runId);
        query.addBindValue(++position);
        query.addBindValue(journalText(entry.key.nickName));
        query.addBindValue(journalText(entry.key.remarkName));
        query.addBindValue(journalText(entry.key.sex));
        query.addBindValue(journalText(entry.key.province));
        query.addBindValue(journalText(entry.city));
        query.addBindValue(outcomeName(entry.outcome));
        if (!query.exec()) return false;
    }
    return true;
}

std::optional<UnfinishedRun> readUnfinishedRun(QSqlDatabase& database, const RunAccount& account) {
    QSqlQuery run(database);
    run.prepare(QStringLiteral("SELECT id, how FROM runs WHERE account_uin = ? AND account_nick = ?"
                               " ORDER BY id DESC LIMIT 1"));
    run.addBindValue(QString::fromStdString(account.uin));
    run.addBindValue(journalText(account.nickName));
    if (!run.exec() || !run.next()) return std::nullopt;
    const QString how = run.value(1).toString();
    // No end written: the program was killed or lost its power mid-run. A run the user stopped is offered too:
    // its friends judged must not be texted again by a run started afresh unasked.
    const bool unfinished = run.value(1).isNull() || how == runEndName(RunEnd::sessionEnded) ||
                            how == runEndName(RunEnd::closed) || how == runEndName(RunEnd::stopped);
    if (!unfinished) return std::nullopt;
    UnfinishedRun found{.id = run.value(0).toLongLong()};
    QSqlQuery friends(database);
    friends.setForwardOnly(true);
    friends.prepare(QStringLiteral(
        "SELECT nick, remark, sex, province, outcome, remark_given, zombie_type, remark_given_before FROM friends"
        " WHERE run_id = ? "
        "ORDER BY position"));
    friends.addBindValue(found.id);
    if (!friends.exec()) return std::nullopt;
    while (friends.next()) {
        found.friends.push_back({.key = {programText(friends.value(0)), programText(friends.value(1)),
                                         programText(friends.value(2)), programText(friends.value(3))},
                                 .outcome = outcomeNamed(friends.value(4).toString()),
                                 .remarkGiven = programText(friends.value(5)),
                                 .type = zombieTypeNamed(friends.value(6).toString()),
                                 .remarkGivenBefore = programText(friends.value(7))});
    }
    return found;
}

}  // namespace

RunJournal::RunJournal(std::filesystem::path file, std::function<void(const Text&)> tell)
    : tell_(std::move(tell)),
      connectionName_(QStringLiteral("velmo-journal-%1").arg(reinterpret_cast<quintptr>(this))),
      thread_([this, file = std::move(file)] { serve(file); }) {}

RunJournal::~RunJournal() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RunJournal::serve(const std::filesystem::path& file) {
    {
        // Opened at its first task: a window that never screens loads no SQLite.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
    }
    {
        OpenedJournal opened = openJournal(file, connectionName_);
        if (!opened.movedAsideTo.isEmpty()) {
            tell_(fromUtf8(QStringLiteral("检测记录文件已损坏，已改名为 %1 并新建").arg(opened.movedAsideTo).toStdString()));
        }
        if (!opened.database.isOpen()) {
            failureTold_ = true;
            // An unwritable run directory is told at start-up, naming it; this is about the file alone.
            if (!tryWritingIn(file.parent_path())) tell_(fromUtf8("无法打开检测记录 velmo.db，检测结果不会被保存"));
        }
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
            if (tasks_.empty()) break;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task(opened.database);
        }
        opened.database.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

void RunJournal::post(std::function<void(QSqlDatabase&)> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void RunJournal::write(std::function<bool(QSqlDatabase&, long long runId)> change, bool onlyWhileOpen) {
    post([this, change = std::move(change), onlyWhileOpen](QSqlDatabase& database) {
        if (!database.isOpen() || runId_ == 0 || (onlyWhileOpen && !runOpen_)) return;
        if (database.transaction() && change(database, runId_) && database.commit()) return;
        database.rollback();
        tellFailureOnce();
    });
}

void RunJournal::tellFailureOnce() {
    losing_ = true;
    if (std::exchange(failureTold_, true)) return;
    tell_(fromUtf8("检测记录写入失败（磁盘已满或无法写入），检测继续，但结果不会被保存"));
}

void RunJournal::runStarted(const RunStartInfo& info, std::vector<JournaledFriend> friends) {
    post([this](QSqlDatabase& database) {
        runOpen_ = true;
        runId_ = 0;
        losing_ = !database.isOpen();
    });
    post([this, info, friends = std::move(friends)](QSqlDatabase& database) {
        if (!database.isOpen()) return;
        if (database.transaction() && insertRun(database, info, runId_) && insertFriends(database, runId_, friends) &&
            database.commit()) {
            return;
        }
        database.rollback();
        runId_ = 0;
        tellFailureOnce();
    });
}

void RunJournal::runResumed(long long runId) {
    post([this, runId](QSqlDatabase& database) {
        if (runId != 0) runId_ = runId;
        runOpen_ = runId_ != 0;
        losing_ = !database.isOpen() || !runOpen_;
    });
    write([](QSqlDatabase& database, long long id) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("UPDATE runs SET how = NULL, ended = NULL, checked = NULL, deleted = NULL, blocked = NULL,"
                                     " zombies = NULL, remarked = NULL WHERE id = ?"));
        query.addBindValue(id);
        return query.exec();
    });
}

void RunJournal::friendSent(const FriendKey& key) { markUndecided(key, FriendOutcome::sent); }

void RunJournal::friendAwaited(const FriendKey& key) { markUndecided(key, FriendOutcome::waiting); }

void RunJournal::markUndecided(const FriendKey& key, FriendOutcome outcome) {
    // Never over a verdict: a notice may have judged the friend before its text's reply was read.
    // The daily cap counts a friend from its first text.
    write([key, outcome](QSqlDatabase& database, long long runId) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("UPDATE friends SET outcome = :outcome, sent_at = COALESCE(sent_at, :time)"
                                     " WHERE outcome IN ('pending', 'sent') AND id = ") +
                      friendOfKey(outcome == FriendOutcome::sent ? kToSend : kToAwait));
        bindKey(query, runId, key);
        query.bindValue(QStringLiteral(":outcome"), outcomeName(outcome));
        query.bindValue(QStringLiteral(":time"), now());
        return query.exec();
    });
}

void RunJournal::friendJudged(const FriendKey& key, FriendOutcome outcome, ZombieKind type, const Text& notice) {
    // A notice that comes after the run stopped still tells on a friend whose text the run had sent,
    // one a quiet sync round let pass for a fan before it came included.
    write([this, key, outcome, type, notice](QSqlDatabase& database, long long runId) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("UPDATE friends SET outcome = :outcome, zombie_type = :type, decided = :time,"
                                     " notice = :notice WHERE id = ") +
                      friendOfKey(outcome == FriendOutcome::fan ? kToJudge : kNoticed) +
                      (runOpen_ ? QString() : QStringLiteral(" AND outcome IN ('sent', 'waiting', 'fan')")));
        bindKey(query, runId, key);
        query.bindValue(QStringLiteral(":outcome"), outcomeName(outcome));
        query.bindValue(QStringLiteral(":type"), zombieTypeName(type));
        query.bindValue(QStringLiteral(":time"), now());
        query.bindValue(QStringLiteral(":notice"), notice.empty() ? QVariant() : journalText(notice));
        if (!query.exec()) return false;
        if (runOpen_) return true;
        QSqlQuery counts(database);  // the ended run's counts, as the history lists them
        counts.prepare(runCountsUpdate());
        counts.addBindValue(runId);
        return counts.exec();
    }, outcome != FriendOutcome::zombie);
}

void RunJournal::remarkGiven(const FriendKey& key, const Text& remark) {
    // After the run stopped, a zombie its late notice named still gets its remark kept: it is found by it.
    write([this, key, remark](QSqlDatabase& database, long long runId) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("UPDATE friends SET remark_given_before = COALESCE(remark_given, remark_given_before),"
                                     " remark_given = :given WHERE id = ") +
                      friendOfKey(kToRemark) + (runOpen_ ? QString() : QStringLiteral(" AND outcome = 'zombie'")));
        bindKey(query, runId, key);
        query.bindValue(QStringLiteral(":given"), remark.empty() ? QVariant() : QVariant(journalText(remark)));
        return query.exec();
    }, false);
}

void RunJournal::awaitWrites() {
    std::promise<void> written;
    post([&written](QSqlDatabase&) { written.set_value(); });
    written.get_future().wait();
}

void RunJournal::runEnded(RunEnd how) {
    post([this](QSqlDatabase&) { lastFinished_ = 0; });
    write([this, how](QSqlDatabase& database, long long runId) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("UPDATE runs SET how = ?, ended = ? WHERE id = ?"));
        query.addBindValue(runEndName(how));
        query.addBindValue(now());
        query.addBindValue(runId);
        QSqlQuery counts(database);
        counts.prepare(runCountsUpdate());
        counts.addBindValue(runId);
        if (!query.exec() || !counts.exec()) return false;
        if (how != RunEnd::finished || !compareWithRunBefore(database, runId)) return how != RunEnd::finished;
        lastFinished_ = runId;
        return true;
    }, false);
    post([this](QSqlDatabase&) { runOpen_ = false; });
}

RunComparison RunJournal::lastComparison() {
    return read([this](QSqlDatabase& database) {
        return database.isOpen() && lastFinished_ != 0 ? readRunComparison(database, lastFinished_) : RunComparison();
    });
}

int RunJournal::textedSince(const RunAccount& account, std::int64_t since) {
    return read([&account, since](QSqlDatabase& database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM friends f INDEXED BY friends_by_sent_at JOIN runs r ON r.id = f.run_id"
            " WHERE f.sent_at >= ? AND r.account_uin = ? AND r.account_nick = ?"));
        query.addBindValue(static_cast<qlonglong>(since));
        query.addBindValue(QString::fromStdString(account.uin));
        query.addBindValue(journalText(account.nickName));
        return database.isOpen() && query.exec() && query.next() ? query.value(0).toInt() : 0;
    });
}

std::optional<UnfinishedRun> RunJournal::unfinishedRun(const RunAccount& account) {
    return read([&account](QSqlDatabase& database) {
        return database.isOpen() ? readUnfinishedRun(database, account) : std::nullopt;
    });
}

std::vector<GivenRemarks> RunJournal::remarksGiven(const RunAccount& account) {
    return read([&account](QSqlDatabase& database) {
        std::vector<GivenRemarks> remarks;
        if (!database.isOpen()) return remarks;
        QSqlQuery query(database);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral(
            "SELECT f.nick, f.remark, f.remark_given, f.remark_given_before FROM friends f JOIN runs r ON r.id = f.run_id"
            " WHERE r.account_uin = ? AND r.account_nick = ? AND f.outcome = 'zombie'"
            " AND (f.remark_given IS NOT NULL OR f.remark_given_before IS NOT NULL) ORDER BY f.id"));
        query.addBindValue(QString::fromStdString(account.uin));
        query.addBindValue(journalText(account.nickName));
        if (query.exec()) {
            while (query.next()) {
                remarks.push_back({programText(query.value(0)), programText(query.value(1)), programText(query.value(2)),
                                   programText(query.value(3))});
            }
        }
        return remarks;
    });
}

bool RunJournal::readable() {
    return read([this](QSqlDatabase& database) {
        // Open is not enough: another program may have locked the file since.
        const bool open = reopenJournal(database) && QSqlQuery(database).exec(QStringLiteral("SELECT COUNT(*) FROM runs"));
        if (open && !runOpen_) losing_ = false;
        return open;
    });
}

}  // namespace velmo
