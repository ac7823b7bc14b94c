/*
 * Maps each login step and each failed login result to the status bar's Chinese text, plus one
 * longer text for a redirect page that gave no session.
 */
#include "session/login_status.h"

#include "text/code_pages.h"

namespace velmo {

Text loginStepText(LoginStep step) {
    switch (step) {
        case LoginStep::fetchingQrCode: return fromUtf8("正在获取二维码…");
        case LoginStep::waitingForScan: return fromUtf8("请用手机微信扫描二维码");
        case LoginStep::scanned: return fromUtf8("已扫描，请在手机上确认登录");
        case LoginStep::qrCodeRenewed: return fromUtf8("二维码已过期，已换一个新的，请用手机微信扫描");
        case LoginStep::loggingIn: return fromUtf8("已确认，正在登录…");
        case LoginStep::ready: return fromUtf8("登录成功");
    }
    // Reached only for a value outside the enumerators, and gives empty text.
    return {};
}

Text loginFailureText(LoginResult result) {
    switch (result) {
        case LoginResult::noLoginId: return fromUtf8("失败，打开IE浏览器---设置按钮---Internet选项---高级---重置");
        case LoginResult::loginIdRefused: return fromUtf8("获取二维码失败");
        case LoginResult::qrCodeExpired: return fromUtf8("二维码已过期，请重新登录");
        case LoginResult::refused: return fromUtf8("服务拒绝登录");
        case LoginResult::notConfirmed: return fromUtf8("扫码失败");
        case LoginResult::noSession: return fromUtf8("获取登录id失败");
        case LoginResult::notLoggedIn: return fromUtf8("登录失败");
        case LoginResult::cancelled: return fromUtf8("已取消登录");
        // These three results have no failure text, so QrLogin::finish writes nothing to the
        // status bar for them.
        case LoginResult::loggedIn:
        case LoginResult::stopped:
        case LoginResult::alreadyRunning: break;
    }
    return {};
}

Text noSessionGivenText() {
    return fromUtf8("登录失败：微信没有给出会话。以这种方式登录，帐号通常需要已实名认证并开通微信支付。");
}

}  // namespace velmo
