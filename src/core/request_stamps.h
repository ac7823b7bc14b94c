// The values the web page puts into every request: the cache-buster and the device id.
#pragma once

#include <chrono>
#include <string>

namespace velmo {

// Seconds since 1970-01-01 08:00 local time, then a random number from 100 to 999:
// 13 digits that look like a millisecond time stamp.
std::string timestampText();
std::string timestampText(std::chrono::system_clock::time_point now, long utcOffsetSeconds, int random3);

// "e" and three random numbers from 10000 to 99999: always 16 characters.
std::string newDeviceId();

// A random integer from `low` to `high` inclusive; safe on any thread.
int randomBetween(int low, int high);

}  // namespace velmo
