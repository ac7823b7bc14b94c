/*
 * Turns journal runs into indented JSON documents: one run's counts with a per-friend array, or a
 * list of runs with their counts, id and ending. Text fields pass from the program's code page to
 * UTF-8 through QString, and times become local ISO 8601 strings. Both documents share runCounts,
 * so a run's counts read the same in either.
 */
#include "cli/run_report.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "text/code_pages.h"

namespace velmo {
namespace {

QString utf8(const Text& text) { return QString::fromStdString(toUtf8(text)); }

// A time of 0 becomes an empty string here, not the epoch.
QString timeText(std::int64_t secondsSinceEpoch) { return QString::fromStdString(isoLocalTime(secondsSinceEpoch)); }

// "new" and "restored" against the finished run before; "" for no change.
QString changeText(FriendChange change) {
    switch (change) {
        case FriendChange::added: return QStringLiteral("new");
        case FriendChange::restored: return QStringLiteral("restored");
        case FriendChange::none: break;
    }
    return {};
}

// The counts a run and a listed run share. A run not compared with one before (unfinished, or the account's
// first) has no new or restored friends.
QJsonObject runCounts(const RunSummary& run, const RunReach& reach) {
    // Friends and sent come from the reach, the rest from the run summary; negative added or
    // restored values are written as 0.
    return {{QStringLiteral("started"), timeText(run.started)},
            {QStringLiteral("ended"), timeText(run.ended)},
            {QStringLiteral("friends"), reach.friends},
            {QStringLiteral("sent"), reach.sent},
            {QStringLiteral("deleted"), run.deleted},
            {QStringLiteral("blocked"), run.blocked},
            {QStringLiteral("remarked"), run.remarked},
            {QStringLiteral("new"), std::max(run.added, 0)},
            {QStringLiteral("restored"), std::max(run.restored, 0)}};
}

std::string document(const QJsonObject& object) {
    // Qt's indented output ends with a line break, which the header promises.
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace

std::string isoLocalTime(std::int64_t secondsSinceEpoch) {
    // 0 stands for no time, so it gives "" rather than 1970.
    if (secondsSinceEpoch == 0) return {};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
    // Converting to a fixed offset makes the ISO string carry the offset, such as "+08:00",
    // instead of no zone at all.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

std::string verdictName(const RunFriend& entry) {
    switch (entry.outcome) {
        case FriendOutcome::fan: return "fan";
        // A zombie of a run that did not keep which notice came counts as deleted, what most notices say.
        case FriendOutcome::zombie: return entry.type == ZombieKind::blocked ? "blocked" : "deleted";
        // Every outcome that is neither fan nor zombie reads "not_judged".
        default: return "not_judged";
    }
}

std::string runEndWord(const RunSummary& run) {
    if (run.end == "finished") return "completed";
    if (run.end == "stopped") return "stopped";
    // Any end other than "finished" or "stopped", an empty one included, reads as broken off.
    return "broken off";
}

std::string runJson(const RunSummary& run, const RunReach& reach, const std::vector<RunFriend>& friends) {
    QJsonArray list;
    for (const RunFriend& entry : friends) {
        list.append(QJsonObject{{QStringLiteral("nick"), utf8(entry.nickName)},
                                {QStringLiteral("remark"), utf8(entry.remark)},
                                {QStringLiteral("sex"), utf8(entry.sex)},
                                {QStringLiteral("province"), utf8(entry.province)},
                                {QStringLiteral("city"), utf8(entry.city)},
                                {QStringLiteral("verdict"), QString::fromStdString(verdictName(entry))},
                                {QStringLiteral("notice"), utf8(entry.notice)},
                                {QStringLiteral("notice_time"), timeText(entry.noticeTime)},
                                {QStringLiteral("first_found"), timeText(entry.firstFound)},
                                {QStringLiteral("change"), changeText(entry.change)}});
    }
    return document({{QStringLiteral("run"), runCounts(run, reach)}, {QStringLiteral("friends"), list}});
}

// The runs' order is kept as given, so the list is newest first only if the caller passes it so.
std::string historyJson(const std::vector<RunSummary>& runs, const std::map<long long, RunReach>& reach) {
    QJsonArray list;
    for (const RunSummary& run : runs) {
        const auto found = reach.find(run.id);
        // A run with no reach entry gets a default-constructed reach for its friends and sent
        // counts.
        QJsonObject entry = runCounts(run, found == reach.end() ? RunReach{} : found->second);
        entry.insert(QStringLiteral("id"), run.id);
        entry.insert(QStringLiteral("how"), QString::fromStdString(runEndWord(run)));
        list.append(entry);
    }
    return document({{QStringLiteral("runs"), list}});
}

}  // namespace velmo
