/*
 * After a run finishes, compares its judged friends with those of the same account's previous
 * finished run, and writes each friend's change and first-found time plus the run's added and
 * restored counts; it also reads these back for display. compareWithRunBefore finds the earlier
 * run, reads the fan and zombie rows of both runs, pairs rows that stand for the same friend, and
 * then updates the friends and runs tables. readRunComparison only reads what that wrote, so a run
 * shows changes only after compareWithRunBefore has run for it.
 */
#include "history/run_comparison.h"

#include <QSqlQuery>
#include <QVariant>

#include <unordered_map>
#include <vector>

#include "history/journal_values.h"

namespace velmo {
namespace {

// A judged friend of one of the two runs.
struct JudgedRow {
    // The friends table's row id, used to write this row's results back.
    long long id = 0;
    Text nick, remark, sex, province, given, givenBefore;
    bool zombie = false;
    // When the friend was first found a zombie, or the run's start when no such time was kept.
    std::int64_t firstFound = 0;
    // This is -1 while the row is unpaired, and pairUp sets both sides together.
    long long pairedWith = -1;  // index into the other run's rows
};

std::vector<JudgedRow> readJudged(QSqlDatabase& database, long long runId, bool& ok) {
    std::vector<JudgedRow> rows;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // Only friends with a verdict, fan or zombie, take part, so pending, left-out and failed
    // friends are never added or restored.
    query.prepare(QStringLiteral(
        "SELECT f.id, f.nick, f.remark, f.sex, f.province, f.remark_given, f.remark_given_before, f.outcome,"
        " COALESCE(f.first_found, r.started) FROM friends f JOIN runs r ON r.id = f.run_id"
        " WHERE f.run_id = ? AND f.outcome IN ('fan', 'zombie') ORDER BY f.position"));
    query.addBindValue(runId);
    // ok tells the caller whether the query ran, and the rows stay empty when it did not.
    ok = query.exec();
    while (ok && query.next()) {
        rows.push_back({.id = query.value(0).toLongLong(),
                        .nick = programText(query.value(1)),
                        .remark = programText(query.value(2)),
                        .sex = programText(query.value(3)),
                        .province = programText(query.value(4)),
                        .given = programText(query.value(5)),
                        .givenBefore = programText(query.value(6)),
                        .zombie = query.value(7).toString() == outcomeName(FriendOutcome::zombie),
                        .firstFound = query.value(8).toLongLong()});
    }
    return rows;
}

std::string person(const JudgedRow& row) {
    std::string key = row.nick;
    // The key joins nickname, sex and province with the unit separator \x1f, so N, S and P give
    // "N\x1fS\x1fP" and one field's text cannot run into the next.
    for (const Text* part : {&row.sex, &row.province}) (key += '\x1f') += *part;
    return key;
}

// The same friend in both runs: first by a remark the two share (the one it had, or one Velmo gave it
// last time, which it holds now), then by nickname, sex and province alone (its remark was changed
// since), look-alikes with the same verdict first so that they show no change between them.
void pairUp(std::vector<JudgedRow>& now, std::vector<JudgedRow>& before) {
    std::unordered_map<std::string, std::vector<std::size_t>> byRemark;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Every non-empty remark the earlier run knew indexes that row, under the person key, then
        // \x1e, then the remark.
        for (const Text* remark : {&before[i].remark, &before[i].given, &before[i].givenBefore}) {
            if (!remark->empty()) byRemark[person(before[i]) + '\x1e' + *remark].push_back(i);
        }
    }
    const auto pair = [&](std::size_t i, std::size_t j) {
        now[i].pairedWith = static_cast<long long>(j);
        before[j].pairedWith = static_cast<long long>(i);
    };
    for (std::size_t i = 0; i < now.size(); ++i) {
        // The current run is looked up by its present remark only, which may be one Velmo gave it
        // last time.
        const auto found = byRemark.find(person(now[i]) + '\x1e' + now[i].remark);
        if (found == byRemark.end()) continue;
        for (const std::size_t j : found->second) {
            // The first earlier row not yet paired wins, so look-alikes sharing a remark pair one
            // to one in order.
            if (before[j].pairedWith >= 0) continue;
            pair(i, j);
            break;
        }
    }
    // Only rows still unpaired after the remark match are indexed by person.
    std::unordered_map<std::string, std::vector<std::size_t>> byPerson;
    for (std::size_t j = 0; j < before.size(); ++j) {
        if (before[j].pairedWith < 0) byPerson[person(before[j])].push_back(j);
    }
    // Example: before holds look-alikes X (zombie) and Y (fan), and now holds one look-alike who
    // is a fan. The first pass pairs it with Y, so it shows no change; the second pass then
    // accepts any verdict.
    for (const bool sameVerdictOnly : {true, false}) {
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i].pairedWith >= 0) continue;
            const auto found = byPerson.find(person(now[i]));
            if (found == byPerson.end()) continue;
            for (const std::size_t j : found->second) {
                if (before[j].pairedWith >= 0 || (sameVerdictOnly && before[j].zombie != now[i].zombie)) continue;
                pair(i, j);
                break;
            }
        }
    }
}

// Returns -1 when the run is not found or the query fails, 0 when the account has no earlier
// finished run, and that run's id otherwise; started receives this run's own start.
long long finishedRunBefore(QSqlDatabase& database, long long runId, std::int64_t& started) {
    QSqlQuery query(database);
    query.prepare(QStringLiteral(
        "SELECT r.started, (SELECT MAX(b.id) FROM runs b WHERE b.id < r.id AND b.how = 'finished'"
        " AND b.account_uin = r.account_uin AND b.account_nick = r.account_nick) FROM runs r WHERE r.id = ?"));
    query.addBindValue(runId);
    if (!query.exec() || !query.next()) return -1;
    started = query.value(0).toLongLong();
    return query.value(1).isNull() ? 0 : query.value(1).toLongLong();
}

}  // namespace

// changeWord supplies the stored word for each change.
QString changeName(FriendChange change) { return QString::fromUtf8(changeWord(change)); }

FriendChange changeNamed(const QString& name) {
    // Any other text, null included, reads as none.
    if (name == changeName(FriendChange::added)) return FriendChange::added;
    if (name == changeName(FriendChange::restored)) return FriendChange::restored;
    return FriendChange::none;
}

bool compareWithRunBefore(QSqlDatabase& database, long long runId) {
    std::int64_t started = 0;
    const long long runBefore = finishedRunBefore(database, runId, started);
    if (runBefore < 0) return false;
    bool ok = true;
    std::vector<JudgedRow> now = readJudged(database, runId, ok);
    // With no earlier run, every current row stays unpaired and no change is found.
    std::vector<JudgedRow> before = runBefore == 0 ? std::vector<JudgedRow>() : readJudged(database, runBefore, ok);
    if (!ok) return false;
    pairUp(now, before);
    int added = 0;
    int restored = 0;
    QSqlQuery update(database);
    update.prepare(QStringLiteral("UPDATE friends SET change = ?, first_found = ? WHERE id = ?"));
    for (const JudgedRow& row : now) {
        const JudgedRow* then = row.pairedWith >= 0 ? &before[static_cast<std::size_t>(row.pairedWith)] : nullptr;
        FriendChange change = FriendChange::none;
        // Only a paired friend whose verdict flipped has a change: zombie now and fan before is
        // added, and fan now and zombie before is restored.
        if (then != nullptr && row.zombie != then->zombie) change = row.zombie ? FriendChange::added : FriendChange::restored;
        // Fans with no change are not written, but every zombie is, even when its change is none.
        if (!row.zombie && change == FriendChange::none) continue;
        added += change == FriendChange::added ? 1 : 0;
        restored += change == FriendChange::restored ? 1 : 0;
        // Found again: since the first finished run that found it, else since this one.
        const bool foundBefore = row.zombie && then != nullptr && then->zombie;
        // A null change column marks no change, which changeNamed reads back as none.
        update.addBindValue(change == FriendChange::none ? QVariant() : QVariant(changeName(change)));
        // Example: a zombie that was also a zombie last time, first found at T, keeps T; a new
        // zombie gets this run's start; a fan gets null.
        update.addBindValue(row.zombie ? QVariant(static_cast<qlonglong>(foundBefore ? then->firstFound : started)) : QVariant());
        update.addBindValue(row.id);
        // A failed write stops the loop and reports false.
        if (!update.exec()) return false;
    }
    QSqlQuery counts(database);
    counts.prepare(QStringLiteral("UPDATE runs SET added = ?, restored = ? WHERE id = ?"));
    // Null counts mean there was no run to compare with, and readRunComparison reads that as
    // withRunBefore being false.
    counts.addBindValue(runBefore == 0 ? QVariant() : QVariant(added));
    counts.addBindValue(runBefore == 0 ? QVariant() : QVariant(restored));
    counts.addBindValue(runId);
    return counts.exec();
}

RunComparison readRunComparison(QSqlDatabase& database, long long runId) {
    RunComparison comparison;
    QSqlQuery run(database);
    run.prepare(QStringLiteral("SELECT added, restored FROM runs WHERE id = ?"));
    run.addBindValue(runId);
    // A missing run or a failed query returns the comparison as it was default-constructed.
    if (!run.exec() || !run.next()) return comparison;
    comparison.withRunBefore = !run.value(0).isNull();
    // When added is null, toInt gives 0 for both counts.
    comparison.added = run.value(0).toInt();
    comparison.restored = run.value(1).toInt();
    QSqlQuery friends(database);
    friends.setForwardOnly(true);
    friends.prepare(QStringLiteral(
        "SELECT nick, remark, sex, province, position, outcome, zombie_type, remark_given, remark_given_before,"
        " change, notice, decided, first_found FROM friends WHERE run_id = ? AND (outcome = 'zombie' OR change IS NOT NULL)"
        " ORDER BY position"));
    friends.addBindValue(runId);
    if (!friends.exec()) return comparison;
    while (friends.next()) {
        const bool zombie = friends.value(5).toString() == outcomeName(FriendOutcome::zombie);
        comparison.friends.push_back(
            {.journaled = {.key = {programText(friends.value(0)), programText(friends.value(1)), programText(friends.value(2)),
                                   programText(friends.value(3)), static_cast<std::size_t>(friends.value(4).toLongLong())},
                           .outcome = outcomeNamed(friends.value(5).toString()),
                           .remarkGiven = programText(friends.value(7)),
                           .type = zombieTypeNamed(friends.value(6).toString()),
                           .remarkGivenBefore = programText(friends.value(8))},
             .change = changeNamed(friends.value(9).toString()),
             .notice = programText(friends.value(10)),
             .noticeTime = zombie ? friends.value(11).toLongLong() : 0,
             .firstFound = friends.value(12).toLongLong()});
    }
    return comparison;
}

}  // namespace velmo
