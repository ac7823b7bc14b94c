#include "core/wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(WaitWithEvents, OnTheGuiThreadKeepsEventsFlowing) {
    bool timerFired = false;
    QTimer::singleShot(10, [&timerFired] { timerFired = true; });
    EXPECT_TRUE(waitWithEvents(100));
    EXPECT_TRUE(timerFired);
}

TEST(WaitWithEvents, AStopEndsItAtOnceOnEitherThread) {
    for (const bool onWorker : {false, true}) {
        std::stop_source stop;
        std::jthread stopper([&stop] {
            std::this_thread::sleep_for(milliseconds(50));
            stop.request_stop();
        });
        const auto start = Clock::now();
        bool finished = true;
        if (onWorker) {
            std::thread([&] { finished = waitWithEvents(10000, stop.get_token()); }).join();
        } else {
            finished = waitWithEvents(10000, stop.get_token());
        }
        EXPECT_FALSE(finished) << onWorker;
        EXPECT_LT(Clock::now() - start, milliseconds(1000)) << onWorker;
    }
}

TEST(WaitWithEvents, IsScaled) {
    setTimeScale(0.01);
    const auto start = Clock::now();
    std::thread([] { EXPECT_TRUE(waitWithEvents(10000)); }).join();
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    setTimeScale(1.0);
}

}  // namespace
}  // namespace velmo
