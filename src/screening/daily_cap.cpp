/*
 * Tells how many more friends the account may text today. It asks the journal for the count once
 * per local day and counts on in memory after that.
 */
#include "screening/daily_cap.h"

#include <limits>

#include "core/local_time.h"

namespace velmo {

DailyCap::DailyCap(RunJournalPort& journal, RunAccount account, int cap)
    : journal_(journal), account_(std::move(account)), cap_(cap) {}

int DailyCap::leftToday() {
    if (cap_ <= 0) return std::numeric_limits<int>::max();
    const std::int64_t today = startOfLocalDay(secondsSinceEpochNow());
    // A new day replaces the count from the journal, so texts counted before midnight drop out.
    if (today != day_) {
        day_ = today;
        texted_ = journal_.textedSince(account_, today);
    }
    return cap_ - texted_;
}

}  // namespace velmo
