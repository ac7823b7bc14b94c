/*
 * Checks the three readers of login replies against fixed texts. readLoginIdReply reads the script
 * that hands out a login id, readPollAnswer reads a poll's script, and readRedirectPage reads the
 * XML of the login page. Each table row is read and every field is compared. The reply text is
 * streamed into each failure message, so a failing row names itself.
 */
#include "session/login_replies.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(LoginIdReply, OnlyCode200GivesAnId) {
    struct Case {
        const char* reply;
        int code;
        const char* uuid;
        const char* error;
    };
    // A uuid comes only with code 200. An empty reply gives code 0 and empty strings rather than a
    // failure.
    const Case cases[] = {
        {R"(window.QRLogin.code = 200; window.QRLogin.uuid = "gZ5Ab-x1Tw==";)", 200, "gZ5Ab-x1Tw==", ""},
        // An error reply quotes its text too: that is no login id.
        {R"(window.QRLogin.code = 400; window.QRLogin.error = "invalid appid";)", 400, "", "invalid appid"},
        {R"(window.QRLogin.code=500;)", 500, "", ""},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        const LoginIdReply reply = readLoginIdReply(c.reply);
        EXPECT_EQ(reply.code, c.code) << c.reply;
        EXPECT_EQ(reply.uuid, c.uuid) << c.reply;
        EXPECT_EQ(reply.error, c.error) << c.reply;
    }
}

TEST(PollAnswer, TakesTheWebHostOfTheRedirectAndSeesAnExpiredCode) {
    struct Case {
        const char* reply;
        bool redirected;
        bool expired;
        const char* baseUrl;
    };
    // Code 200 with a redirect counts as redirected even when the redirect yields no base URL, as
    // the plain-http row shows. Code 408 is neither redirected nor expired, while 400 marks the
    // code as expired.
    const Case cases[] = {
        {"window.code=200;\nwindow.redirect_uri=\"https://wx2.qq.com/cgi-bin/mmwebwx-bin/"
         "webwxnewloginpage?ticket=Acom9x@qrticket_0&uuid=Ycomb==&lang=zh_CN&scan=1\";",
         true, false, "https://wx2.qq.com"},
        {"window.code=200;\nwindow.redirect_uri=\"https://web.wechat.com/cgi-bin/mmwebwx-bin/webwxnewloginpage?t=1\";",
         true, false, "https://web.wechat.com"},
        {"window.code=200;\nwindow.redirect_uri=\"http://example.org/x\";", true, false, ""},
        {"window.code=408;", false, false, ""},
        {"window.code=400;", false, true, ""},
    };
    for (const Case& c : cases) {
        const PollAnswer answer = readPollAnswer(c.reply);
        EXPECT_EQ(answer.redirected, c.redirected) << c.reply;
        EXPECT_EQ(answer.expired, c.expired) << c.reply;
        EXPECT_EQ(answer.baseUrl, c.baseUrl) << c.reply;
    }
}

TEST(RedirectPage, ARetOtherThanZeroIsARefusal) {
    // The root element is named error even on success, so the reader goes by ret alone to decide a
    // refusal.
    const SessionCredentials refused =
        readRedirectPage("<error><ret>1203</ret><message>为了你的帐号安全，此微信号不能登录网页微信。</message></error>");
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.ret, "1203");
    EXPECT_EQ(refused.message, "为了你的帐号安全，此微信号不能登录网页微信。");
    // ret 0 with skey, wxsid, wxuin and pass_ticket all present reads as a complete session.
    const SessionCredentials session = readRedirectPage(
        "<error><ret>0</ret><message></message><skey>@k</skey><wxsid>s</wxsid><wxuin>1</wxuin>"
        "<pass_ticket>p</pass_ticket></error>");
    EXPECT_FALSE(session.refused());
    EXPECT_TRUE(session.complete());
}

}  // namespace
}  // namespace velmo
