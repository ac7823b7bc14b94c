/*
 * Builds the two CSV texts that the history window exports from the journal's rows. Each text
 * starts with the UTF-8 byte order mark, then a header row, then one record per entry. Times
 * become local time text and the journal's texts are converted to UTF-8 before `csvRecord` joins
 * them.
 */
#include "app/history_exports.h"

#include "core/local_time.h"
#include "text/code_pages.h"
#include "text/csv_text.h"

namespace velmo {

std::string runHistoryCsv(const std::vector<RunSummary>& runs) {
    std::string text(kUtf8ByteOrderMark);
    text += csvRecord({"开始", "结束", "账号", "检测人数", "删除", "拉黑", "僵尸", "已备注", "结束方式", "新增", "恢复"});
    // A negative count becomes an empty cell instead of a number, so a run with no figure for 新增
    // or 恢复 leaves those columns blank.
    const auto count = [](int value) { return value < 0 ? std::string() : std::to_string(value); };
    for (const RunSummary& run : runs) {
        text += csvRecord({localTimeText(run.started), localTimeText(run.ended), toUtf8(run.account),
                           std::to_string(run.checked), std::to_string(run.deleted), std::to_string(run.blocked),
                           std::to_string(run.zombies), std::to_string(run.remarked), toUtf8(run.how), count(run.added),
                           count(run.restored)});
    }
    return text;
}

std::string zombieHistoryCsv(const std::vector<RunZombie>& zombies) {
    std::string text(kUtf8ByteOrderMark);
    text += csvRecord({"开始", "微信名称", "备注名称", "类型", "所给备注"});
    for (const RunZombie& zombie : zombies) {
        text += csvRecord({localTimeText(zombie.runStarted), toUtf8(zombie.nickName), toUtf8(zombie.remark),
                           toUtf8(zombie.type), toUtf8(zombie.remarkGiven)});
    }
    return text;
}

}  // namespace velmo
