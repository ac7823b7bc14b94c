/*
 * Formats times with QDateTime in the machine's local time zone. A time of 0 counts as unknown and
 * gives an empty text; startOfLocalDay has no such case.
 */
#include "core/local_time.h"

#include <QDateTime>

namespace velmo {
namespace {

std::string formatted(std::int64_t secondsSinceEpoch, const QString& format) {
    if (secondsSinceEpoch == 0) return {};
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(format).toStdString();
}

}  // namespace

std::string localTimeText(std::int64_t secondsSinceEpoch) {
    return formatted(secondsSinceEpoch, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

std::string localDateText(std::int64_t secondsSinceEpoch) { return formatted(secondsSinceEpoch, QStringLiteral("yyyy-MM-dd")); }

std::int64_t startOfLocalDay(std::int64_t secondsSinceEpoch) {
    // A local time of 15:00 gives midnight of that local date.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).date().startOfDay().toSecsSinceEpoch();
}

std::int64_t secondsSinceEpochNow() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace velmo
