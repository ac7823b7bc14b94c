/*
 * Tests that waitFor returns false as soon as its stop token fires, and true when the scaled wait
 * runs out.
 */
#include "core/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(WaitFor, AStopEndsItAtOnce) {
    std::stop_source stop;
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(milliseconds(50));
        stop.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(waitFor(10000, stop.get_token()));
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

TEST(WaitFor, IsScaled) {
    // At scale 0.01 a 10000 ms wait lasts about 100 ms. The scale is set back to 1.0 afterwards.
    setTimeScale(0.01);
    const auto start = Clock::now();
    EXPECT_TRUE(waitFor(10000));
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    setTimeScale(1.0);
}

}  // namespace
}  // namespace velmo
