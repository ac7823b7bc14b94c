/*
 * Tests the request timestamp text, which counts seconds from 1970 at UTC+8 and appends three
 * millisecond digits, and tests the random device id.
 */
#include "core/request_stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace velmo {
namespace {

TEST(TimestampText, CountsSecondsFromEightOClockLocalTimeOnNewYear1970) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    EXPECT_EQ(timestampText(at, 8 * 3600, 123), "1700000000123");  // UTC+8: the Unix time
    // With offset 0 the count is 1700000000 − 28800 = 1699971200, and then 999 is appended.
    EXPECT_EQ(timestampText(at, 0, 999), "1699971200999");
    // Before that moment the difference is still written as a positive number.
    EXPECT_EQ(timestampText(std::chrono::system_clock::time_point(), 0, 100), "28800100");
}

TEST(TimestampText, HasThirteenDigitsToday) {
    const std::string stamp = timestampText();
    // Ten digits of seconds plus three of milliseconds.
    EXPECT_EQ(stamp.size(), 13u);
    EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](unsigned char c) { return std::isdigit(c); }));
}

TEST(NewDeviceId, IsAnEAndThreeFiveDigitNumbers) {
    for (int i = 0; i < 200; ++i) {
        const std::string id = newDeviceId();
        ASSERT_EQ(id.size(), 16u);
        EXPECT_EQ(id[0], 'e');
        for (int part = 0; part < 3; ++part) {
            // Each five-digit part lies in 10000–99999, so none starts with zero. The 200 ids
            // sample the randomness.
            const int number = std::stoi(id.substr(1 + 5 * part, 5));
            EXPECT_GE(number, 10000);
            EXPECT_LE(number, 99999);
        }
    }
}

}  // namespace
}  // namespace velmo
