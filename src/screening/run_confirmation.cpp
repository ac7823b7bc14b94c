/*
 * Words the questions and notes shown before a screening run or a remark-all: how many friends are
 * affected, how long the run is expected to take, and warnings about remarks, friends that cannot
 * be detected, short intervals and the daily cap.
 */
#include "screening/run_confirmation.h"

#include "text/code_pages.h"

namespace velmo {
namespace {

// Below this the service is known to refuse texts as too frequent after a short burst.
constexpr int kSafeIntervalMs = 3000;

}  // namespace

Text durationText(long long seconds) {
    // For example, 3725 seconds is 1 hour and 2 minutes, giving "约1小时2分". Under an hour the
    // seconds show instead: 125 gives "约2分5秒".
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    if (hours > 0) return fromUtf8("约") + std::to_string(hours) + fromUtf8("小时") + std::to_string(minutes) + fromUtf8("分");
    return fromUtf8("约") + std::to_string(minutes) + fromUtf8("分") + std::to_string(seconds % 60) + fromUtf8("秒");
}

Text screeningRunQuestion(int friends, int intervalMs, double timeScale, bool remarks) {
    // The estimate is friends × interval × timeScale in milliseconds, truncated to whole seconds.
    // For example, 100 friends at 3000 ms with a scale of 1.5 give 450 s, shown as "约7分30秒".
    const auto seconds = static_cast<long long>(static_cast<double>(friends) * intervalMs * timeScale / 1000);
    Text question = fromUtf8("将给") + std::to_string(friends) +
                    fromUtf8("位勾选的好友发送消息，他们每一位（包括真正的好友）都会收到这条消息。\n按当前间隔") +
                    std::to_string(intervalMs) + fromUtf8("毫秒，预计用时") + durationText(seconds) + fromUtf8("。");
    if (remarks) question += fromUtf8("\n找到的僵尸粉原有的备注会被编号备注替换，点“删除僵尸备注”时恢复。");
    question += fromUtf8("\n删除了你、但关闭了“加我为朋友时需要验证”的好友仍会收到消息，微信不给提示，这样的好友查不出来。");
    if (intervalMs < kSafeIntervalMs) {
        question += fromUtf8("\n间隔不到3秒：服务会限制发送过快的帐号，消息可能被拒收。");
    }
    return question;
}

Text dailyCapNote(int friends, int leftToday, int cap) {
    // There is no note without a cap, or when today's allowance covers every friend. For example,
    // 50 friends with 30 left of a cap of 40 do get the note.
    if (cap <= 0 || friends <= leftToday) return {};
    return fromUtf8("\n今天还可发送") + std::to_string(leftToday) + fromUtf8("人（每日发送上限") + std::to_string(cap) +
           fromUtf8("人）：发到上限时检测会停下，明天点“开始”可以继续。");
}

Text remarkAllQuestion(int friends) {
    return fromUtf8("将按性别和地区给") + std::to_string(friends) +
           fromUtf8("位勾选的好友设置备注（手机上的备注也会改变）。");
}

}  // namespace velmo
