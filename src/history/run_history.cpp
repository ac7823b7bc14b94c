#include "history/run_history.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <utility>

#include "history/journal_values.h"
#include "text/csv_text.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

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

QString counted(const char* condition, const QString& run) {
    return QStringLiteral("(SELECT COUNT(*) FROM friends f WHERE f.run_id = %1 AND %2)").arg(run, QString::fromUtf8(condition));
}

}  // namespace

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
    if (!query.exec(QStringLiteral("SELECT r.id, r.started, r.ended, r.account_nick, r.how, ") + counts.join(u',') +
                    QStringLiteral(" FROM runs r ORDER BY r.id DESC"))) {
        return runs;
    }
    while (query.next()) {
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
                        .end = query.value(4).toString().toStdString()});
    }
    return runs;
}

std::vector<RunZombie> readRunZombies(QSqlDatabase& database, long long runId) {
    std::vector<RunZombie> zombies;
    // The run before is the account's newest earlier one.
    QSqlQuery before(database);
    before.prepare(QStringLiteral("SELECT MAX(b.id) FROM runs b, runs r WHERE r.id = ? AND b.id < r.id"
                                  " AND b.account_uin = r.account_uin AND b.account_nick = r.account_nick"));
    before.addBindValue(runId);
    const long long previous = before.exec() && before.next() ? before.value(0).toLongLong() : 0;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // A zombie of the run before is the same person when nickname, sex and province agree (its remark
    // is the one Velmo gave); looked up by nickname, not by outcome, of which a run has thousands alike.
    query.prepare(QStringLiteral(
        "SELECT f.nick, COALESCE(f.remark_given, f.remark), COALESCE(f.zombie_type, ''),"
        " NOT EXISTS (SELECT 1 FROM friends p INDEXED BY friends_by_nick WHERE p.run_id = :previous"
        "   AND p.nick = f.nick AND p.outcome = 'zombie' AND p.sex = f.sex AND p.province = f.province)"
        " FROM friends f WHERE f.run_id = :run AND f.outcome = 'zombie' ORDER BY f.position"));
    query.bindValue(QStringLiteral(":run"), runId);
    query.bindValue(QStringLiteral(":previous"), previous);
    if (!query.exec()) return zombies;
    while (query.next()) {
        zombies.push_back({.nickName = programText(query.value(0)),
                           .remark = programText(query.value(1)),
                           .type = programText(query.value(2)),
                           .isNew = query.value(3).toBool()});
    }
    return zombies;
}

std::vector<RunZombie> readEveryRunsZombies(QSqlDatabase& database) {
    std::vector<RunZombie> zombies;
    QSqlQuery query(database);
    query.setForwardOnly(true);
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

std::string localTimeText(std::int64_t secondsSinceEpoch) {
    if (secondsSinceEpoch == 0) return {};
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        .toStdString();
}

std::string runHistoryCsv(const std::vector<RunSummary>& runs) {
    std::string text(kUtf8ByteOrderMark);
    text += csvRecord({"开始", "结束", "账号", "检测人数", "删除", "拉黑", "僵尸", "已备注", "结束方式"});
    for (const RunSummary& run : runs) {
        text += csvRecord({localTimeText(run.started), localTimeText(run.ended), toUtf8(run.account),
                           std::to_string(run.checked), std::to_string(run.deleted), std::to_string(run.blocked),
                           std::to_string(run.zombies), std::to_string(run.remarked), toUtf8(run.how)});
    }
    return text;
}

std::string zombieHistoryCsv(const std::vector<RunZombie>& zombies) {
    std::string text(kUtf8ByteOrderMark);
    text += csvRecord({"开始", "微信名称", "备注名称", "类型", "所给备注"});
    for (const RunZombie& zombie : zombies) {
        text += csvRecord({localTimeText(zombie.runStarted), toUtf8(zombie.nickName), toUtf8(zombie.remark),
                           toUtf8(zombie.type), toUtf8(zombie.remarkGiven)});
    }
    return text;
}

}  // namespace velmo
