#include <gtest/gtest.h>

#include "cli/progress_line.h"
#include "cli/terminal_qr.h"
#include "support/half_block_qr.h"
#include "text/code_pages.h"
#include "text/qr_modules.h"

namespace velmo {
namespace {

TEST(TerminalQr, HalfBlocksReadBackToTheCodesModules) {
    const std::string link = "https://login.weixin.qq.com/l/gZ3iSPYh8A==";
    const std::vector<std::string> plain = qrHalfBlockLines(link, false);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(test::modulesDrawn(plain), qrCodeModules(link));
    // Square and with its quiet zone, it still fits 80 columns.
    EXPECT_LE(test::cellsOf(plain.front()), 80u);
    EXPECT_EQ(plain.size(), (test::cellsOf(plain.front()) + 1) / 2);
    // Black on white whatever the terminal's colours: the same characters between the colour codes.
    const std::vector<std::string> coloured = qrHalfBlockLines(link, true);
    ASSERT_EQ(coloured.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(coloured[i], "\x1b[30;47m" + plain[i] + "\x1b[0m");
}

struct ProgressCase {
    int done;
    int total;
    std::optional<int> secondsLeft;
    const char* doing;
    int columns;
    const char* expected;
};

class ProgressLineTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLineTest, ShowsCountTimeLeftAndTheFriendInHand) {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(progressLine(c.done, c.total, c.secondsLeft, fromUtf8(c.doing), c.columns), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLineTest,
    testing::Values(ProgressCase{0, 300, std::nullopt, "", 100, "[........................]  0/300"},
                    ProgressCase{150, 300, 200, "正在发送 151/300：张三", 100,
                                 "[############............]  150/300  约3分20秒  正在发送 151/300：张三"},
                    ProgressCase{300, 300, 0, "", 100, "[########################]  300/300  约0分0秒"},
                    // Cut to the terminal's width, a Chinese character counting two columns and never cut in half.
                    ProgressCase{1, 3, std::nullopt, "正在发送 2/3：张三", 44,
                                 "[########................]  1/3  正在发送 2/"},
                    ProgressCase{1, 3, std::nullopt, "正在发送 2/3：张三", 36, "[########................]  1/3  正"},
                    ProgressCase{1, 3, std::nullopt, "正在发送 2/3：张三", 34, "[########................]  1/3  "}));

}  // namespace
}  // namespace velmo
