// Times as the user reads them: the machine's local time.
#pragma once

#include <cstdint>
#include <string>

namespace velmo {

// "yyyy-MM-dd hh:mm:ss" in local time; "" for 0.
std::string localTimeText(std::int64_t secondsSinceEpoch);
// "yyyy-MM-dd" in local time; "" for 0.
std::string localDateText(std::int64_t secondsSinceEpoch);
// When today began here, in seconds since the epoch.
std::int64_t startOfLocalDay(std::int64_t secondsSinceEpoch);
std::int64_t secondsSinceEpochNow();

}  // namespace velmo
