/*
 * Tests SimSendWindow::admit as a sliding window. It lets at most limit.sends through in any span
 * of limit.window. Only admitted sends count against the limit. A send exactly one window old no
 * longer counts.
 */
#include "sim/sim_send_limit.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using namespace std::chrono_literals;

// The sends at 0 and 10 ms fill the window. At 1000 ms the first send is exactly one window old
// and leaves, so one more is admitted. At 1005 ms the sends at 10 and 1000 still fill the window.
// At 1010 ms the send at 10 ms leaves.
TEST(SimSendWindow, LetsThroughAtMostTheLimitInAnyWindowAndForgetsRefusals) {
    const SimSendLimit limit{.sends = 2, .window = 1000ms};
    const struct {
        const char* name;
        std::chrono::milliseconds at;
        bool admitted;
    } sends[] = {
        {"first", 0ms, true},
        {"second", 10ms, true},
        {"third within the window", 20ms, false},
        {"the first not yet a window old", 999ms, false},
        {"the first a window old, and the refusals never counted", 1000ms, true},
        {"the second and the one just let through fill it", 1005ms, false},
        {"the second a window old", 1010ms, true},
    };
    SimSendWindow window;
    // A default time point serves as the start, so every offset in the table is the exact time
    // passed to admit.
    const SimSendWindow::Clock::time_point start{};
    for (const auto& send : sends) {
        SCOPED_TRACE(send.name);
        EXPECT_EQ(window.admit(limit, start + send.at), send.admitted);
    }
}

}  // namespace
}  // namespace velmo
