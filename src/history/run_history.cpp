/*
 * Turns the journal's runs and friends rows into what the history lists: one summary per run,
 * newest first, plus the zombies of one run or of every run. The five per-run counts are defined
 * once in kCounts. runCountsUpdate writes them into an ended run's row. readRunSummaries reads
 * those stored values, and recounts from the friends rows wherever a count column is NULL.
 */
#include "history/run_history.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <utility>

#include "history/journal_values.h"
#include "history/run_comparison.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

// A NULL end means no end was ever written. Each known end name maps to its own word, and any
// other name gets the last word.
Text howInWords(const QVariant& how) {
    if (how.isNull()) return fromUtf8("中断");  // killed, or its power lost, mid-run
    const QString name = how.toString();
    if (name == runEndName(RunEnd::finished)) return fromUtf8("完成");
    if (name == runEndName(RunEnd::stopped)) return fromUtf8("停止");
    if (name == runEndName(RunEnd::sessionEnded)) return fromUtf8("登录断开");
    if (name == runEndName(RunEnd::closed)) return fromUtf8("程序关闭");
    return fromUtf8("放弃");
}

}  // namespace

namespace {

// Each count of a run, from its own friends through the (run, outcome) index.
constexpr std::array<std::pair<const char*, const char*>, 5> kCounts = {{
    {"checked", "outcome IN ('fan', 'zombie', 'send_failed')"},
    {"deleted", "outcome = 'zombie' AND zombie_type = '删除'"},
    {"blocked", "outcome = 'zombie' AND zombie_type = '拉黑'"},
    {"zombies", "outcome = 'zombie'"},
    {"remarked", "outcome = 'zombie' AND remark_given IS NOT NULL AND COALESCE(remark_verified, 1) = 1"},
}};

// The run argument is SQL text spliced in, not a bound value, so the subquery is correlated.
// Passing "runs.id" or "r.id" makes each outer row count only its own friends.
QString counted(const char* condition, const QString& run) {
    return QStringLiteral("(SELECT COUNT(*) FROM friends f WHERE f.run_id = %1 AND %2)").arg(run, QString::fromUtf8(condition));
}

}  // namespace

// This builds one "column = (SELECT COUNT(*) ...)" assignment per kCounts entry. For example,
// "checked = (SELECT COUNT(*) FROM friends f WHERE f.run_id = runs.id AND outcome IN (...))". The
// single "?" left is the run's id.
QString runCountsUpdate() {
    QStringList columns;
    for (const auto& [column, condition] : kCounts) {
        columns << QLatin1String(column) + QStringLiteral(" = ") + counted(condition, QStringLiteral("runs.id"));
    }
    return QStringLiteral("UPDATE runs SET ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?");
}

std::vector<RunSummary> readRunSummaries(QSqlDatabase& database) {
    std::vector<RunSummary> runs;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // An ended run's counts are in its row; a run going on, or killed, is counted now.
    QStringList counts;
    for (const auto& [column, condition] : kCounts) {
        counts << QStringLiteral("COALESCE(r.%1, %2)").arg(QLatin1String(column), counted(condition, QStringLiteral("r.id")));
    }
    // Result columns are: 0 id, 1 started, 2 ended, 3 account, 4 how, then the five counts at 5 to
    // 9 in kCounts order, then added and restored at 10 and 11. Reordering kCounts therefore
    // shifts the indexes read below. A NULL added or restored reads as -1.
    if (!query.exec(QStringLiteral("SELECT r.id, r.started, r.ended, r.account_nick, r.how, ") + counts.join(u',') +
                    QStringLiteral(", COALESCE(r.added, -1), COALESCE(r.restored, -1) FROM runs r ORDER BY r.id DESC"))) {
        return runs;
    }
    while (query.next()) {
        // A NULL ended reads as 0, and a NULL how gives an empty end string.
        runs.push_back({.id = query.value(0).toLongLong(),
                        .started = query.value(1).toLongLong(),
                        .ended = query.value(2).toLongLong(),
                        .account = programText(query.value(3)),
                        .checked = query.value(5).toInt(),
                        .deleted = query.value(6).toInt(),
                        .blocked = query.value(7).toInt(),
                        .zombies = query.value(8).toInt(),
                        .remarked = query.value(9).toInt(),
                        .how = howInWords(query.value(4)),
                        .end = query.value(4).toString().toStdString(),
                        .added = query.value(10).toInt(),
                        .restored = query.value(11).toInt()});
    }
    return runs;
}

std::vector<RunZombie> readRunZombies(QSqlDatabase& database, long long runId) {
    std::vector<RunZombie> zombies;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // COALESCE turns a missing zombie_type into an empty type. A missing decided time reads as 0
    // for noticeTime.
    query.prepare(QStringLiteral(
        "SELECT nick, COALESCE(remark_given, remark), COALESCE(zombie_type, ''), change, notice, decided"
        " FROM friends WHERE run_id = ? AND outcome = 'zombie' ORDER BY position"));
    query.addBindValue(runId);
    if (!query.exec()) return zombies;
    while (query.next()) {
        zombies.push_back({.nickName = programText(query.value(0)),
                           .remark = programText(query.value(1)),
                           .type = programText(query.value(2)),
                           .isNew = changeNamed(query.value(3).toString()) == FriendChange::added,
                           .notice = programText(query.value(4)),
                           .noticeTime = query.value(5).toLongLong()});
    }
    return zombies;
}

std::vector<RunZombie> readEveryRunsZombies(QSqlDatabase& database) {
    std::vector<RunZombie> zombies;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // INDEXED BY makes SQLite use friends_by_outcome or fail; on failure the result is empty.
    // Unlike readRunZombies, remark here is the friend's own, and the run's given remark is
    // returned separately. isNew and notice stay at their defaults.
    if (!query.exec(QStringLiteral("SELECT r.started, f.nick, f.remark, COALESCE(f.zombie_type, ''), f.remark_given"
                                   " FROM friends f INDEXED BY friends_by_outcome JOIN runs r ON r.id = f.run_id"
                                   " WHERE f.outcome = 'zombie' ORDER BY r.id DESC, f.position"))) {
        return zombies;
    }
    while (query.next()) {
        zombies.push_back({.nickName = programText(query.value(1)),
                           .remark = programText(query.value(2)),
                           .type = programText(query.value(3)),
                           .runStarted = query.value(0).toLongLong(),
                           .remarkGiven = programText(query.value(4))});
    }
    return zombies;
}

}  // namespace velmo
