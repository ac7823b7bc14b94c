/*
 * Reads one run's friend rows back from the journal into program values, in list order, and
 * tallies for every run how many friends it was to check and how many reached waiting, fan or
 * zombie. Each function runs one query on the connection it is given and returns an empty result
 * if the query fails.
 */
#include "history/run_friends.h"

#include <QSqlQuery>
#include <QVariant>

#include "history/journal_values.h"
#include "history/run_comparison.h"

namespace velmo {

std::vector<RunFriend> readRunFriends(QSqlDatabase& database, long long runId) {
    std::vector<RunFriend> friends;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // Column order here fixes the indexes read below. COALESCE returns the remark the run gave
    // when there is one, else the friend's own remark.
    query.prepare(QStringLiteral("SELECT nick, COALESCE(remark_given, remark), sex, province, city, outcome, zombie_type,"
                                 " notice, decided, first_found, change FROM friends WHERE run_id = ? ORDER BY position"));
    query.addBindValue(runId);
    if (!query.exec()) return friends;
    while (query.next()) {
        // Only a zombie row carries its decided time and first-found time. A fan also has a
        // decided time, but it is reported as 0.
        const bool zombie = outcomeNamed(query.value(5).toString()) == FriendOutcome::zombie;
        friends.push_back({.nickName = programText(query.value(0)),
                           .remark = programText(query.value(1)),
                           .sex = programText(query.value(2)),
                           .province = programText(query.value(3)),
                           .city = programText(query.value(4)),
                           .outcome = outcomeNamed(query.value(5).toString()),
                           .type = zombieTypeNamed(query.value(6).toString()),
                           .notice = programText(query.value(7)),
                           .noticeTime = zombie ? query.value(8).toLongLong() : 0,
                           .firstFound = zombie ? query.value(9).toLongLong() : 0,
                           .change = changeNamed(query.value(10).toString())});
    }
    return friends;
}

std::map<long long, RunReach> readRunReach(QSqlDatabase& database) {
    std::map<long long, RunReach> reach;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // SQLite turns each comparison into 1 or 0, so SUM counts the matching rows. For example, rows
    // pending, zombie and left_out give friends 2 and sent 1.
    if (!query.exec(QStringLiteral("SELECT run_id, SUM(outcome <> 'left_out'), SUM(outcome IN ('waiting', 'fan', 'zombie'))"
                                   " FROM friends GROUP BY run_id"))) {
        return reach;
    }
    while (query.next()) reach[query.value(0).toLongLong()] = {query.value(1).toInt(), query.value(2).toInt()};
    return reach;
}

}  // namespace velmo
