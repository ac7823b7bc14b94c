/*
 * Builds the random values requests carry: a time stamp with three random digits appended, and a
 * device id made of three random five-digit numbers.
 */
#include "core/request_stamps.h"

#include <ctime>
#include <random>
#include <thread>

namespace velmo {
namespace {

long localUtcOffset(std::time_t when) {
    std::tm local{};
    // tm_gmtoff is the local offset east of UTC in seconds, for example 28800 at UTC+8.
    localtime_r(&when, &local);
    return local.tm_gmtoff;
}

}  // namespace

// The generator is thread_local, so each thread draws from its own state.
int randomBetween(int low, int high) {
    // One generator per thread, seeded from the clock and the thread.
    thread_local std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        std::hash<std::thread::id>{}(std::this_thread::get_id())));
    return std::uniform_int_distribution<int>(low, high)(generator);
}

std::string timestampText(std::chrono::system_clock::time_point now, long utcOffsetSeconds, int random3) {
    constexpr long long kEightHours = 8 * 3600;
    const long long unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // At UTC+8 the offset and the eight hours cancel, leaving Unix seconds. At UTC+0 the result is
    // eight hours smaller.
    const long long localSeconds = unixSeconds + utcOffsetSeconds - kEightHours;
    // Any negative count is written without its sign. For example, 1700000000 and 123 give
    // "1700000000123".
    return std::to_string(localSeconds < 0 ? -localSeconds : localSeconds) + std::to_string(random3);
}

std::string timestampText() {
    const auto now = std::chrono::system_clock::now();
    return timestampText(now, localUtcOffset(std::chrono::system_clock::to_time_t(now)), randomBetween(100, 999));
}

std::string newDeviceId() {
    // Each number has exactly five digits, so the id is "e" plus 15 digits.
    return "e" + std::to_string(randomBetween(10000, 99999)) + std::to_string(randomBetween(10000, 99999)) +
           std::to_string(randomBetween(10000, 99999));
}

}  // namespace velmo
