/*
 * Decides whether a Ret or a synccheck retcode means the service ended the session, and words that
 * ending for the status bar.
 */
#include "core/session_end.h"

#include <charconv>

#include "core/service_ret.h"
#include "text/code_pages.h"

namespace velmo {

// The three session-ending codes are consecutive, 1100 to 1102, so one range test covers them.
bool isSessionEndCode(int code) { return code >= kRetLoggedOutOnPhone && code <= kRetSessionInvalid; }

bool isSessionEndCode(std::string_view retcode) {
    int code = 0;
    // from_chars skips no blanks, so "1101" matches while " 1101", "1101 " and "" do not.
    const auto [end, error] = std::from_chars(retcode.data(), retcode.data() + retcode.size(), code);
    return error == std::errc() && end == retcode.data() + retcode.size() && isSessionEndCode(code);
}

Text sessionEndText(int code) {
    // 1100 and 1101 get their own reasons, and 1102 or any other code reads as an expired login,
    // e.g. "连接已断开：登录已失效（1102），请重新扫码登录".
    const char* why = code == kRetLoggedOutOnPhone    ? "已在手机上退出网页登录"
                      : code == kRetLoggedInElsewhere ? "帐号已在别处登录"
                                                      : "登录已失效";
    return fromUtf8("连接已断开：") + fromUtf8(why) + fromUtf8("（") + std::to_string(code) +
           fromUtf8("），请重新扫码登录");
}

}  // namespace velmo
