/*
 * Converts the core's outcome, zombie kind and run-end values to the words the journal's tables
 * store, and back again, and moves texts in and out as raw UTF-8 bytes. Outcomes go both ways
 * through one table, so a value and its stored name are defined in a single place.
 */
#include "history/journal_values.h"

#include <QByteArray>

#include <array>
#include <utility>

#include "text/code_pages.h"

namespace velmo {
namespace {

// Each name here is what the friends table's outcome column holds, and the SQL that filters on
// 'fan' and 'zombie' relies on the same words.
constexpr std::array<std::pair<FriendOutcome, const char*>, 7> kOutcomes = {{
    {FriendOutcome::pending, "pending"},
    {FriendOutcome::leftOut, "left_out"},
    {FriendOutcome::sent, "sent"},
    {FriendOutcome::waiting, "waiting"},
    {FriendOutcome::fan, "fan"},
    {FriendOutcome::zombie, "zombie"},
    {FriendOutcome::sendFailed, "send_failed"},
}};

}  // namespace

QString outcomeName(FriendOutcome outcome) {
    for (const auto& [value, name] : kOutcomes) {
        if (value == outcome) return QString::fromLatin1(name);
    }
    return {};
}

FriendOutcome outcomeNamed(const QString& name) {
    for (const auto& [value, known] : kOutcomes) {
        if (name == QLatin1String(known)) return value;
    }
    // An unknown or null name reads back as pending.
    return FriendOutcome::pending;
}

ZombieKind zombieTypeNamed(const QString& name) {
    // A null or unknown name, such as an empty zombie_type column, gives unknown.
    for (const ZombieKind type : {ZombieKind::deleted, ZombieKind::blocked}) {
        if (name == zombieTypeName(type)) return type;
    }
    return ZombieKind::unknown;
}

QString zombieTypeName(ZombieKind type) {
    switch (type) {
        case ZombieKind::deleted: return QStringLiteral("删除");
        case ZombieKind::blocked: return QStringLiteral("拉黑");
        case ZombieKind::unknown: break;
    }
    return {};
}

QString runEndName(RunEnd how) {
    switch (how) {
        case RunEnd::finished: return QStringLiteral("finished");
        case RunEnd::stopped: return QStringLiteral("stopped");
        case RunEnd::sessionEnded: return QStringLiteral("session_ended");
        case RunEnd::closed: return QStringLiteral("closed");
        case RunEnd::abandoned: return QStringLiteral("abandoned");
    }
    // This is reached only for a value outside the enum, which gives a null string.
    return {};
}

// The QByteArray in the variant is bound as a blob, which keeps the exact bytes.
QVariant journalText(const Text& text) { return QByteArray::fromStdString(toUtf8(text)); }

Text programText(const QVariant& value) { return fromUtf8(value.toByteArray().toStdString()); }

}  // namespace velmo
