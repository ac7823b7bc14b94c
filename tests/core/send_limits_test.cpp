/*
 * Tests reading the daily send cap and the cool-down minutes from the auto_reply section of a
 * settings file written in the local code page.
 */
#include "core/send_limits.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

TEST(SendLimits, TakesWholeNumbersAndTheDefaultForAnythingElseSayingSoOnce) {
    struct Case {
        const char* lines;  // of [auto_reply], UTF-8
        int cap;
        int coolDown;
        const char* problem;
    };
    // Negative, fractional, non-numeric and out-of-range values each fall back to their default,
    // while 0 is kept.
    const Case cases[] = {
        {"", 500, 30, ""},  // no file, or no keys: the defaults
        {"每日发送上限=200\r\n冷却分钟= 5 \r\n", 200, 5, ""},
        {"每日发送上限=0\r\n", 0, 30, ""},  // 0: no cap
        {"每日发送上限=二百\r\n", 500, 30, "设置“每日发送上限”的值“二百”不是数字，已按默认值500处理"},
        {"每日发送上限=-3\r\n冷却分钟=1.5\r\n", 500, 30, "设置“每日发送上限”的值“-3”不是数字，已按默认值500处理"},
        {"冷却分钟=99999999999\r\n", 500, 30, "设置“冷却分钟”的值“99999999999”不是数字，已按默认值30处理"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const auto file = dir.path() / "zi_zeru_ve.ini";
        // An empty case writes no file at all.
        if (*c.lines != '\0') writeTextFile(file, fromUtf8(std::string("[auto_reply]\r\n") + c.lines));
        const ReadSendLimits read = readSendLimits(file);
        EXPECT_EQ(read.limits.dailyCap, c.cap) << c.lines;
        EXPECT_EQ(read.limits.coolDownMinutes, c.coolDown) << c.lines;
        // With two bad values only the first is reported, though both take their defaults.
        EXPECT_EQ(toUtf8(read.problem), c.problem) << c.lines;
    }
}

}  // namespace
}  // namespace velmo
