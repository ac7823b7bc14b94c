#include "app/history_exports.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"

namespace velmo {
namespace {

TEST(HistoryExports, WriteARowPerRunAndLeaveUncomparedCountsEmpty) {
    const std::vector<RunSummary> runs = {
        {.account = fromUtf8("小明"), .checked = 4, .deleted = 2, .zombies = 2, .how = fromUtf8("完成"), .added = 1,
         .restored = 1},
        {.account = fromUtf8("小明, \"二号\""), .checked = 3, .how = fromUtf8("停止")},
    };
    const std::string csv = runHistoryCsv(runs);
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF开始,结束,账号,检测人数,删除,拉黑,僵尸,已备注,结束方式,新增,恢复\r\n"));
    EXPECT_NE(csv.find(",小明,4,2,0,2,0,完成,1,1\r\n"), std::string::npos);
    // A run that was not compared has no counts, and a name with a comma or quotes stays one cell.
    EXPECT_NE(csv.find(",\"小明, \"\"二号\"\"\",3,0,0,0,0,停止,,\r\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace velmo
