// The JSON velmo-cli writes of the journal's runs: one run with its friends
// ("check --json", "history ID --json") and the list of runs ("history --json").
#pragma once

#include <string>
#include <vector>

#include "history/run_friends.h"
#include "history/run_history.h"

namespace velmo {

// ISO 8601 in local time with its offset; "" for 0 (no time).
std::string isoLocalTime(std::int64_t secondsSinceEpoch);
// "fan", "deleted", "blocked" or "not_judged".
std::string verdictName(const RunFriend& entry);
// "completed", "stopped" or "broken off".
std::string runEndWord(const RunSummary& run);

// {"run": {...}, "friends": [...]}, UTF-8, ended by a line break.
std::string runJson(const RunSummary& run, const RunReach& reach, const std::vector<RunFriend>& friends);
// {"runs": [...]}, newest first.
std::string historyJson(const std::vector<RunSummary>& runs, const std::map<long long, RunReach>& reach);

}  // namespace velmo
