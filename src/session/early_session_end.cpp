/*
 * Tells a session the service ends soon after its login from an ordinary end, and a second such
 * end within the hour from a first. loggedIn records the login time, and ended takes it and judges
 * it once; lastEarlyEnd_ persists across logins. Both spans are multiplied by timeScale().
 */
#include "session/early_session_end.h"

#include <utility>

#include "core/wait.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

EarlySessionEnds::Clock::duration scaled(std::chrono::seconds span) {
    return std::chrono::duration_cast<EarlySessionEnds::Clock::duration>(span * timeScale());
}

}  // namespace

void EarlySessionEnds::loggedIn(Clock::time_point at) { loginAt_ = at; }

EarlySessionEnds::End EarlySessionEnds::ended(Clock::time_point at) {
    // The login time is taken and cleared, so an end with no new login before it counts as
    // ordinary.
    const std::optional<Clock::time_point> login = std::exchange(loginAt_, std::nullopt);
    if (!login || at - *login > scaled(std::chrono::seconds(60))) return End::ordinary;
    // Example: login at 0 s and end at 30 s gives early; a login at 10 min and end at 10 min 20 s
    // gives earlyAgain.
    const bool again = lastEarlyEnd_ && at - *lastEarlyEnd_ <= scaled(std::chrono::hours(1));
    lastEarlyEnd_ = at;
    return again ? End::earlyAgain : End::early;
}

Text earlySessionEndText() {
    return fromUtf8("微信在登录后随即结束了会话：此帐号或这种登录方式可能已被限制，请不要反复扫码重试。");
}

Text earlyAgainAdvice() {
    return fromUtf8(
        "微信又一次在登录后随即结束了会话。\n\n"
        "这通常说明微信暂时限制了此帐号或这种登录方式。反复扫码登录会让限制更重、更久，"
        "有人因此几天内都无法扫码登录其他设备。\n\n"
        "请稍后再试（至少等一个小时），并留意手机上微信发来的安全提醒。");
}

}  // namespace velmo
