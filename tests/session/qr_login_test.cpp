/*
 * Drives Program through the whole QR login against a simulated service owned by
 * test::LoginFixture. A std::jthread plays the phone: it scans and confirms by polling the
 * service's login stage or the window's status. Each test then checks the LoginResult, the status
 * text shown in the RecordingView, and the requests the service recorded through
 * fixture_.sent(path). Failures are staged before the login with failNext or answerWith, and some
 * tests reuse one Program across several logins to show that the state left behind lets the next
 * login work. Calls queued to the Qt application run inside the login's event loop, which is how
 * cancelling, logging out and nested logins are exercised.
 */
#include "session/qr_login.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "text/code_pages.h"
#include "text/json_reader.h"
#include "http/request_engine.h"
#include "http/request_headers.h"
#include "text/text_files.h"
#include "sim/sim_service_formats.h"
#include "support/login_fixture.h"
#include "support/program_steps.h"
#include "support/prompt_bound.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

// The members are built in declaration order, so fixture_ and view_ exist before program_ takes
// them. They are destroyed in reverse, so phone_ stops and joins before the service it talks to
// goes away.
class QrLoginRoad : public ::testing::Test {
protected:
    // startUp runs once per test, before any login. The tests that need different service options
    // build their own fixture and Program instead of using this class.
    QrLoginRoad() : program_(fixture_.settings(), view_) { program_.startUp(); }

    // The phone confirms once the QR code is shown, from its own thread.
    void confirmOnThePhone() {
        // Move-assigning a std::jthread first requests stop on the previous thread and joins it.
        // Calling this again in a loop therefore ends the last phone before starting a new one.
        phone_ = std::jthread([this](std::stop_token stop) {
            // The phone waits for the waiting stage, the point at which the QR code is shown,
            // because confirming earlier would have nothing to confirm.
            while (!stop.stop_requested() && fixture_.service().loginStage() != SimLoginStage::waiting) {
                std::this_thread::sleep_for(2ms);
            }
            fixture_.service().confirmLogin();
        });
    }
    // Returns a copy of the program's session state, so each call sees the values at that moment.
    SessionState session() { return program_.state().session(); }

    test::LoginFixture fixture_;
    test::RecordingView view_;
    Program program_;
    std::jthread phone_;
};

// On a full login the session must match what the service handed out. The base URL comes from the
// redirect's host and the push URL is derived from that host.
TEST_F(QrLoginRoad, LogsInAndStartsTheSyncLoop) {
    confirmOnThePhone();
    ASSERT_EQ(test::logInAndWait(program_), LoginResult::loggedIn);

    const auto expected = *fixture_.service().session();
    const SessionState s = session();
    EXPECT_EQ(s.uin, expected.uin);
    EXPECT_EQ(s.sid, expected.sid);
    EXPECT_EQ(s.skey, expected.skey);
    EXPECT_EQ(s.passTicket, expected.passTicket);  // percent escapes kept
    EXPECT_EQ(s.baseUrl, "https://wx2.qq.com");
    EXPECT_EQ(s.pushUrl, "https://webpush.wx2.qq.com");
    EXPECT_EQ(s.selfUserName, expected.selfUserName);
    EXPECT_EQ(toUtf8(view_.caption(Caption::标签_微信名称)),
              "微信名称：" + fixture_.service().scenario().self.nickName);
    EXPECT_EQ(toUtf8(view_.caption(Caption::标签_登录状态)), "登录状态：已登录");
    EXPECT_FALSE(s.selfHeadImage.empty());
    // The count is kept as text, as the sync key reader produces it.
    EXPECT_EQ(s.syncKeyCount, "4");
    // The QR image shown to the user is also written under the run directory's log folder, byte
    // for byte.
    EXPECT_EQ(readFileBytes(fixture_.runDir() / "log/qrcode.jpg"), s.qrImage);
    EXPECT_NE(program_.state().cookieJar().text().find("webwx_data_ticket="), std::string::npos);

    const auto friends = fixture_.service().scenario().ofKind(SimContactKind::person);
    // One friend row per contact the contact list counts as a friend.
    EXPECT_EQ(program_.state().friendRows().rowCount(), static_cast<int>(program_.state().contacts().friendCount()));
    EXPECT_GT(program_.state().friendRows().rowCount(), 0);
    // The sync loop checks in with the push host.
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         fixture_.sent("/cgi-bin/mmwebwx-bin/synccheck").empty() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(fixture_.sent("/cgi-bin/mmwebwx-bin/synccheck").empty());
}

// Compares each request of the login with the exact form the web page uses: query, headers, target
// and body.
TEST_F(QrLoginRoad, SendsWhatTheWebPageSends) {
    // The phone scans, lets the page poll once more, then confirms.
    phone_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested() && !fixture_.service().scanQrCode()) std::this_thread::sleep_for(2ms);
        // Three poll requests in total guarantee at least one poll after the scan. That poll is
        // the one whose tip must have dropped to 0.
        while (!stop.stop_requested() && fixture_.sent("/cgi-bin/mmwebwx-bin/login").size() < 3) {
            std::this_thread::sleep_for(2ms);
        }
        fixture_.service().confirmLogin();
    });
    ASSERT_EQ(test::logInAndWait(program_), LoginResult::loggedIn);

    const auto jslogin = fixture_.sent("/jslogin");
    ASSERT_EQ(jslogin.size(), 1u);
    const std::string query = jslogin[0].query;
    // The web page's appid, and the login page asked for the desktop client's way in.
    EXPECT_EQ(query.substr(0, query.find("&_=")),
              "appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2Fwx.qq.com%2Fcgi-bin%2Fmmwebwx-bin%2F"
              "webwxnewloginpage%3Fmod%3Ddesktop&fun=new&lang=zh_CN");
    EXPECT_EQ(jslogin[0].header("User-Agent"), kDefaultUserAgent);
    // 26 is two 13-digit stamps, each as long as the r= value of init below. The count starts just
    // past "&_=", which is why 3 is subtracted.
    EXPECT_EQ(query.size() - query.find("&_=") - 3, 26u);  // two time stamps, one after the other

    const auto qr = fixture_.sent("/qrcode/");
    ASSERT_EQ(qr.size(), 1u);
    // The QR image is fetched without TLS, unlike the other requests.
    EXPECT_FALSE(qr[0].tls);
    EXPECT_EQ(qr[0].target, "/qrcode/" + fixture_.service().currentUuid() + "?t=webwx");

    const auto polls = fixture_.sent("/cgi-bin/mmwebwx-bin/login");
    ASSERT_GE(polls.size(), 2u);
    // The first poll carries tip=1. Once the service has answered 201 for the scan, later polls
    // carry tip=0.
    EXPECT_EQ(polls.front().queryValue("tip"), "1");
    EXPECT_EQ(polls.back().queryValue("tip"), "0");  // after the 201 of the scan

    const auto page = fixture_.sent("/cgi-bin/mmwebwx-bin/webwxnewloginpage");
    ASSERT_EQ(page.size(), 1u);
    // The redirect is followed as the service wrote it.
    EXPECT_NE(page[0].query.find("&uuid=" + fixture_.service().currentUuid() + "&lang=zh_CN&scan="), std::string::npos);
    // Only the login page carries the desktop client's headers, where the Referer stands on the others.
    const std::string extspam = page[0].header("extspam");
    // The whole header block is compared, so header order and the absence of any other header both
    // count. extspam is taken from the request itself and only checked for its length and start.
    EXPECT_EQ(page[0].headerBlock, "Host: wx2.qq.com\r\nUser-Agent: " + std::string(kDefaultUserAgent) +
                                       "\r\nAccept: */*\r\nReferer: https://wx2.qq.com/?&lang=zh_CN&target=t\r\n"
                                       "client-version: 2.0.0\r\nextspam: " + extspam +
                                       "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(extspam.size(), 880u);
    EXPECT_TRUE(extspam.starts_with("Go8FCIkFEokFCggwMDAwMDAwMRAG")) << extspam;

    const auto init = fixture_.sent("/cgi-bin/mmwebwx-bin/webwxinit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].query.substr(0, 2), "r=");
    // 15 is "r=" plus 13 digits. Anything longer would mean a pass_ticket was appended.
    EXPECT_EQ(init[0].query.size(), 15u);  // r= and 13 digits: no pass_ticket
    const auto s = session();
    // DeviceID is generated per login, so its raw JSON form is read from the body and spliced back
    // as is. The rest of the body must then match exactly, including the empty Skey.
    const std::string deviceId = JsonReader::fromUtf8(init[0].body)["BaseRequest.DeviceID"].raw();
    EXPECT_EQ(init[0].body, R"({"BaseRequest":{"Uin":")" + s.uin + R"(","Sid":")" + s.sid + R"(","Skey":"","DeviceID":)" +
                                deviceId + "}}");
    EXPECT_NE(init[0].header("Cookie").find("wxsid="), std::string::npos);
    EXPECT_FALSE(init[0].hasHeader("extspam"));
    // On the web requests the Referer is the request's own URL, not the login page's.
    EXPECT_EQ(init[0].header("Referer"), "https://" + init[0].host + init[0].target);
}

// With tracing on, the login ticket must appear only masked in any log file.
TEST_F(QrLoginRoad, TracesKeepTheLoginTicketMasked) {
    program_.state().setTraceEnabled(true);
    confirmOnThePhone();
    ASSERT_EQ(test::logInAndWait(program_), LoginResult::loggedIn);

    const auto page = fixture_.sent("/cgi-bin/mmwebwx-bin/webwxnewloginpage");
    ASSERT_EQ(page.size(), 1u);
    const std::string ticket = page[0].queryValue("ticket").value_or("");
    // Its part before "@" is random, and is there however "@" is spelled.
    const std::string secret = ticket.substr(0, ticket.find('@'));
    ASSERT_GE(secret.size(), 16u) << ticket;
    // The poll's reply and the redirect URL both carry the ticket.
    EXPECT_NE(readTextFile(fixture_.runDir() / "log/2.txt").find("?ticket=***&"), std::string::npos);
    EXPECT_NE(readTextFile(fixture_.runDir() / "log/3++.txt").find("?ticket=***&"), std::string::npos);
    // Every file under log, in any subfolder, is searched as raw bytes, so an unmasked ticket in
    // any encoding of the trace would still be found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture_.runDir() / "log")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFileBytes(entry.path()).find(secret), std::string::npos) << entry.path();
        }
    }
}

// Runs each failure on the same Program, then one normal login, so each failure must leave nothing
// behind that blocks the next login.
TEST_F(QrLoginRoad, EachFailureEndsQuietlyAndTheNextLoginWorks) {
    struct Case {
        const char* what;
        std::function<void(test::LoginFixture&)> arrange;
        LoginResult result;
        const char* statusText;
    };
    // Builds an arrange step that answers only the login page, with the given XML. Returning
    // nullopt hands every other request back to the simulated service.
    const auto page = [](std::string xml) {
        return [xml](test::LoginFixture& f) {
            f.answerWith([xml](const SimRequest& r) -> std::optional<SimResponse> {
                if (r.path == "/cgi-bin/mmwebwx-bin/webwxnewloginpage") return simTextResponse(200, xml);
                return std::nullopt;
            });
        };
    };
    // Each row lists the staged failure, the LoginResult it must give and the exact status text it
    // must leave.
    const std::vector<Case> cases = {
        {"jslogin without a quoted value",
         [](test::LoginFixture& f) { f.service().failNext("/jslogin", SimFailure::emptyBody()); },
         LoginResult::noLoginId, "失败，打开IE浏览器---设置按钮---Internet选项---高级---重置"},
        {"login page refused", page("<error><ret>1203</ret><message>x</message></error>"), LoginResult::refused,
         "服务拒绝登录：x"},
        {"login page without wxsid", page("<error><ret>0</ret><message></message></error>"), LoginResult::noSession,
         "登录失败：微信没有给出会话。以这种方式登录，帐号通常需要已实名认证并开通微信支付。"},
        {"login page with two wxsid",
         page("<error><skey>@k</skey><wxsid>a</wxsid><wxsid>b</wxsid><wxuin>1</wxuin><pass_ticket>p</pass_ticket></error>"),
         LoginResult::noSession, "登录失败：微信没有给出会话。以这种方式登录，帐号通常需要已实名认证并开通微信支付。"},
        {"login page without pass_ticket", page("<error><skey>@k</skey><wxsid>a</wxsid><wxuin>1</wxuin></error>"),
         LoginResult::noSession, "登录失败：微信没有给出会话。以这种方式登录，帐号通常需要已实名认证并开通微信支付。"},
        {"init refused", [](test::LoginFixture& f) { f.service().failNext("/cgi-bin/mmwebwx-bin/webwxinit", SimFailure::errorRet(1100)); },
         LoginResult::notLoggedIn, "登录失败"},
        {"nickname null",
         [](test::LoginFixture& f) {
             // A null NickName in an otherwise successful init still fails the login.
             f.answerWith([](const SimRequest& r) -> std::optional<SimResponse> {
                 if (r.path == "/cgi-bin/mmwebwx-bin/webwxinit") {
                     return simTextResponse(200, "{\n\"BaseResponse\": {\n\"Ret\": 0\n}\n,\n\"User\": {\n\"NickName\": null\n}\n}\n");
                 }
                 return std::nullopt;
             });
         },
         LoginResult::notLoggedIn, "登录失败"},
        {"redirect without a web host",
         [](test::LoginFixture& f) {
             // f is captured by reference; this is safe here only because fixture_ outlives every
             // login of the loop.
             f.answerWith([&f](const SimRequest& r) -> std::optional<SimResponse> {
                 if (r.path != "/cgi-bin/mmwebwx-bin/login") return std::nullopt;
                 // Every poll is answered here: the phone may confirm between this look and the service's own.
                 if (f.service().loginStage() != SimLoginStage::confirmed) return simTextResponse(200, simLoginWaitingReply());
                 return simTextResponse(200, "window.code=200;\nwindow.redirect_uri=\"http://example.org/x\";");
             });
         },
         LoginResult::notConfirmed, "扫码失败"},
    };
    // Arranging before the phone starts ensures the failure is in place for the first request of
    // this login.
    for (const auto& c : cases) {
        c.arrange(fixture_);
        confirmOnThePhone();
        EXPECT_EQ(test::logInAndWait(program_), c.result) << c.what;
        EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), c.statusText) << c.what;
        // Passing nullptr drops the override, so the next row starts from the plain service.
        fixture_.answerWith(nullptr);
    }
    confirmOnThePhone();
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::loggedIn);
}

// The login page is fetched at most three times. With three short bodies queued, every attempt is
// used up and the login ends with noSession.
TEST_F(QrLoginRoad, ThreeShortLoginPagesAreAllItTakes) {
    fixture_.service().failNext("/cgi-bin/mmwebwx-bin/webwxnewloginpage", SimFailure::shortBody(), 3);
    confirmOnThePhone();
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::noSession);
    EXPECT_EQ(fixture_.sent("/cgi-bin/mmwebwx-bin/webwxnewloginpage").size(), 3u);
}

// No phone thread runs, so nothing confirms and the poller stops by itself after its fixed number
// of polls.
TEST_F(QrLoginRoad, SixtyPollsWithoutConfirmationEndTheLogin) {
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::notConfirmed);
    EXPECT_EQ(fixture_.sent("/cgi-bin/mmwebwx-bin/login").size(), 60u);
    // The timeout is recorded in the session's poll outcome, while the status shows a failed scan
    // rather than a connection error.
    EXPECT_EQ(toUtf8(session().pollOutcome), "轮询超时");
    EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), "扫码失败");  // every poll was answered
}

// Checks the full sequence of status messages of a successful login, one per step, and the message
// after logging out.
TEST_F(QrLoginRoad, EachStepSaysWhatItDoes) {
    // The phone scans, waits until the window says so, then confirms.
    phone_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested() && !fixture_.service().scanQrCode()) std::this_thread::sleep_for(2ms);
        const Text scanned = fromUtf8("已扫描，请在手机上确认登录");
        // The phone confirms only after the scanned message is on screen, so that message is sure
        // to be in the history. The 10 s deadline keeps a failing run from waiting forever.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             !stop.stop_requested() && view_.status(StatusPart::message) != scanned && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(2ms);
        }
        fixture_.service().confirmLogin();
    });
    ASSERT_EQ(test::logInAndWait(program_), LoginResult::loggedIn);

    std::vector<std::string> expected = {"正在获取二维码…", "请用手机微信扫描二维码", "已扫描，请在手机上确认登录",
                                         "已确认，正在登录…"};
    // The expected history gets one contact message per page actually requested, numbered from 1.
    const std::size_t pages = fixture_.sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size();
    ASSERT_GE(pages, 2u);  // the page count is worth seeing only on a list of several pages
    for (std::size_t page = 1; page <= pages; ++page) {
        expected.push_back("正在读取联系人（第" + std::to_string(page) + "页）…");
    }
    // After the contact pages come the group-chat step and the success message, in that order.
    expected.insert(expected.end(), {"正在读取群聊信息…", "登录成功"});
    std::vector<std::string> shown;
    for (const Text& text : view_.statusHistory(StatusPart::message)) shown.push_back(toUtf8(text));
    EXPECT_EQ(shown, expected);

    program_.logOut();
    EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), "已退出登录");
}

// Checks that each kind of network failure ends the login with a status naming the step and the
// host, and the kind of failure.
TEST_F(QrLoginRoad, AFailedRequestSaysWhatFailedAndWhere) {
    // Requests end within a second, so the timeouts are quick to reach.
    const RequestLimits saved = requestLimits();
    // Shorter limits let the silent-host cases time out within the test, and the old limits are
    // put back at the end.
    setRequestLimits({.total = test::promptly(3000ms), .silence = test::promptly(500ms),
                      .longPollSilence = test::promptly(500ms)});
    const std::string loginHost = fixture_.service().options().loginHost;
    const std::string webHost = fixture_.service().options().webHost;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Where the program connects to for the login host; empty: the service.
        std::string loginHostConnectsTo;
        bool trustTheService;
        const char* statusText;
    };
    // The last two fields of each row choose whether the login host is routed elsewhere and
    // whether the service's certificate is trusted.
    const std::vector<Case> cases = {
        {"the login host refuses", [] {}, "127.0.0.1:1", true,
         "失败，打开IE浏览器---设置按钮---Internet选项---高级---重置（LOGIN 无法连接）"},
        {"the login host is silent", [this] { fixture_.service().failNext("/jslogin", SimFailure::delay(30s)); }, "",
         true, "失败，打开IE浏览器---设置按钮---Internet选项---高级---重置（LOGIN 连接超时）"},
        {"the login host's certificate is not trusted", [] {}, "", false,
         "失败，打开IE浏览器---设置按钮---Internet选项---高级---重置（LOGIN 证书无效）"},
        {"every poll is cut off",
         // A poll cut off on a kept connection goes once more on a fresh one: twice the polls are cut.
         [this] { fixture_.service().failNext("/cgi-bin/mmwebwx-bin/login", SimFailure::closeConnection(), 120); }, "",
         true, "扫码失败（LOGIN 连接中断）"},
        {"the login page is silent",
         [this] { fixture_.service().failNext("/cgi-bin/mmwebwx-bin/webwxnewloginpage", SimFailure::delay(30s), 3); },
         "", true, "获取登录id失败（WEB 连接超时）"},
        {"init is silent",
         [this] { fixture_.service().failNext("/cgi-bin/mmwebwx-bin/webwxinit", SimFailure::delay(30s)); }, "", true,
         "登录失败（WEB 连接超时）"},
    };
    for (const auto& c : cases) {
        c.arrange();
        // Each ScopedEnvironment lives only for this loop pass, so the route and the empty CA file
        // affect this login alone.
        std::optional<test::ScopedEnvironment> route;
        if (!c.loginHostConnectsTo.empty()) {
            // The value takes the form host:443:target, sending the login host's port 443 to the
            // address given in the row.
            route.emplace("VELMO_CONNECT_TO", loginHost + ":443:" + c.loginHostConnectsTo);
        }
        std::optional<test::ScopedEnvironment> trust;
        // An empty CA file leaves no trusted certificate, so the service's certificate fails to
        // verify.
        if (!c.trustTheService) trust.emplace("VELMO_CA_FILE", "");
        confirmOnThePhone();
        test::logInAndWait(program_);
        std::string expected = c.statusText;
        // The row texts use LOGIN and WEB as placeholders; the first occurrence of each is
        // replaced with the real host name.
        for (const auto& [name, host] : {std::pair{"LOGIN", loginHost}, std::pair{"WEB", webHost}}) {
            const auto at = expected.find(name);
            if (at != std::string::npos) expected.replace(at, std::string_view(name).size(), host);
        }
        EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), expected) << c.what;
        // Assigning an empty jthread stops and joins the phone, whose login may never have reached
        // the waiting stage.
        phone_ = {};
    }
    setRequestLimits(saved);
}

// A jslogin reply with an error code ends the login before any QR image is fetched or any poll is
// sent.
TEST_F(QrLoginRoad, AJsloginErrorEndsTheLoginAtOnceWithItsCode) {
    fixture_.answerWith([](const SimRequest& r) -> std::optional<SimResponse> {
        if (r.path == "/jslogin") return simTextResponse(200, simJsLoginError(400, "invalid appid"));
        return std::nullopt;
    });
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::loginIdRefused);
    EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), "获取二维码失败：代码400，invalid appid");
    EXPECT_TRUE(fixture_.sent("/qrcode/").empty());
    EXPECT_TRUE(fixture_.sent("/cgi-bin/mmwebwx-bin/login").empty());
}

// Each row builds its own service with a 150 ms QR lifetime, so codes expire while the login
// polls.
TEST(QrLoginExpiry, AnExpiredCodeIsReplacedUpToFiveTimes) {
    struct Case {
        const char* what;
        int confirmedCode;  // the code the phone confirms, from 1; 0: none
        LoginResult result;
        std::size_t codes;
    };
    const Case cases[] = {
        {"the third code is confirmed", 3, LoginResult::loggedIn, 3},
        {"no code is confirmed", 0, LoginResult::qrCodeExpired, 6},
    };
    for (const Case& c : cases) {
        SimServiceOptions options = test::quickServiceOptions();
        options.qrCodeLifetime = 150ms;
        test::LoginFixture fixture(options);
        test::RecordingView view;
        Program program(fixture.settings(), view);
        program.startUp();
        // The phone confirms only once the jslogin count equals the row's code number, meaning
        // that code is the current one. confirmLogin is retried until it reports success.
        std::jthread phone([&](std::stop_token stop) {
            while (!stop.stop_requested() && c.confirmedCode > 0) {
                if (fixture.sent("/jslogin").size() == static_cast<std::size_t>(c.confirmedCode) &&
                    fixture.service().confirmLogin()) {
                    return;
                }
                std::this_thread::sleep_for(2ms);
            }
        });
        EXPECT_EQ(test::logInAndWait(program), c.result) << c.what;
        EXPECT_EQ(fixture.sent("/jslogin").size(), c.codes) << c.what;
        EXPECT_EQ(fixture.sent("/qrcode/").size(), c.codes) << c.what;
        std::vector<std::string> shown;
        for (const Text& text : view.statusHistory(StatusPart::message)) shown.push_back(toUtf8(text));
        // Both rows must have shown the message for a replaced code at least once.
        EXPECT_NE(std::find(shown.begin(), shown.end(), "二维码已过期，已换一个新的，请用手机微信扫描"), shown.end())
            << c.what;
        if (c.result != LoginResult::loggedIn) {
            EXPECT_EQ(toUtf8(view.status(StatusPart::message)), "二维码已过期，请重新登录") << c.what;
        }
    }
}

// Logs in with today's settings and with older ones (appid, a plain redirect and an old agent),
// against a service that does or does not refuse the plain web login.
TEST(QrLoginWayIn, TheServiceTakesTheDesktopWayAndTheOldWayStaysASetting) {
    constexpr const char* kOldAppId = "tt830u90s0p54dsxvs";
    constexpr const char* kOldAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    struct Case {
        const char* what;
        bool oldSettings;  // the appid, plain way in and agent of years ago
        bool serviceRefusesTheWebWay;
        LoginResult result;
    };
    const Case cases[] = {
        {"today's way into today's service", false, true, LoginResult::loggedIn},
        {"the old way into a service that takes it", true, false, LoginResult::loggedIn},
        {"the old way into today's service", true, true, LoginResult::refused},
    };
    for (const Case& c : cases) {
        SimServiceOptions options = test::quickServiceOptions();
        // Only a service with refusePlainWebLogin set turns the old way away.
        options.refusePlainWebLogin = c.serviceRefusesTheWebWay;
        if (c.oldSettings) options.appId = kOldAppId;
        test::LoginFixture fixture(options);
        RunSettings settings = fixture.settings();
        if (c.oldSettings) {
            settings.appId = kOldAppId;
            settings.desktopLogin = false;
            settings.userAgent = kOldAgent;
        }
        test::RecordingView view;
        Program program(settings, view);
        program.startUp();
        std::jthread phone([&](std::stop_token stop) {
            while (!stop.stop_requested() && !fixture.service().confirmLogin()) std::this_thread::sleep_for(2ms);
        });
        EXPECT_EQ(test::logInAndWait(program), c.result) << c.what;

        const auto jslogin = fixture.sent("/jslogin");
        ASSERT_EQ(jslogin.size(), 1u) << c.what;
        const auto page = fixture.sent("/cgi-bin/mmwebwx-bin/webwxnewloginpage");
        ASSERT_EQ(page.size(), 1u) << c.what;
        if (c.oldSettings) {
            // The old query lacks the desktop mode in its redirect_uri; otherwise it has the same
            // form as today's.
            EXPECT_EQ(jslogin[0].query.substr(0, jslogin[0].query.find("&_=")),
                      "appid=tt830u90s0p54dsxvs&redirect_uri=https%3A%2F%2Fwx.qq.com%2Fcgi-bin%2Fmmwebwx-bin%2F"
                      "webwxnewloginpage&fun=new&lang=zh_CN")
                << c.what;
            // The process-wide cookie store may add the cookies of an earlier login; the rest is the old form.
            std::string block = page[0].headerBlock;
            // Removes the Cookie line from its leading CRLF up to, but not including, the next
            // CRLF. For example, "A\r\nCookie: x\r\nB" becomes "A\r\nB".
            if (const auto cookie = block.find("\r\nCookie: "); cookie != std::string::npos) {
                block.erase(cookie, block.find("\r\n", cookie + 2) - cookie);
            }
            // The old form has no client-version or extspam headers, and its Referer is the
            // request's own URL.
            EXPECT_EQ(block, "Host: wx2.qq.com\r\nUser-Agent: " + std::string(kOldAgent) +
                                               "\r\nAccept: */*\r\nReferer: https://" + page[0].host + page[0].target +
                                               "\r\nAccept-Language: zh-cn\r\nContent-Type: "
                                               "application/x-www-form-urlencoded")
                << c.what;
        }
        if (c.result == LoginResult::refused) {
            // The service's own words, in the status bar and in a box; never "获取登录id失败".
            const std::string words = "为了你的帐号安全，此微信号不能登录网页微信。你可以使用Windows微信或Mac微信在电脑端登录。";
            EXPECT_EQ(toUtf8(view.status(StatusPart::message)), "服务拒绝登录：" + words) << c.what;
            // Exactly one message box appears, and it holds the service's text without the status
            // prefix.
            ASSERT_EQ(view.messages().size(), 1u) << c.what;
            EXPECT_EQ(toUtf8(view.messages()[0]), words) << c.what;
        }
    }
    // Sets the default user agent back to the constant so later tests start from it.
    setDefaultUserAgent(kDefaultUserAgent);
}

// Some accounts get a 301 with nothing in it on the desktop way in: the status names what they likely lack.
TEST(QrLoginWayIn, ALoginPageWithoutASessionNamesTheLikelyCause) {
    SimServiceOptions options = test::quickServiceOptions();
    options.refusePlainWebLogin = true;
    options.loginPageWithoutSession = true;
    test::LoginFixture fixture(options);
    test::RecordingView view;
    Program program(fixture.settings(), view);
    program.startUp();
    std::jthread phone([&](std::stop_token stop) {
        while (!stop.stop_requested() && !fixture.service().confirmLogin()) std::this_thread::sleep_for(2ms);
    });
    EXPECT_EQ(test::logInAndWait(program), LoginResult::noSession);
    EXPECT_EQ(toUtf8(view.status(StatusPart::message)),
              "登录失败：微信没有给出会话。以这种方式登录，帐号通常需要已实名认证并开通微信支付。");
}

// Closing the QR window during polling ends the login as cancelled, quickly, with no poller left
// running.
TEST_F(QrLoginRoad, ClosingTheQrWindowEndsTheLoginAtOnce) {
    std::chrono::steady_clock::time_point closedAt;
    // The queued call runs once logInAndWait processes events, which means during the login
    // itself. closedAt marks the moment of the close.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            closedAt = std::chrono::steady_clock::now();
            program_.onQrWindowDestroyed();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, test::promptly(1500ms));  // a poll left running would hold it 25 s
    EXPECT_EQ(toUtf8(session().pollOutcome), "关毕二维码窗口");
    EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), "已取消登录");  // the user's choice, not a failed scan
    // A poll already on the wire may still reach the service after the close; a live poller would
    // send one every 20 ms hold after that.
    std::this_thread::sleep_for(200ms);
    // The count is taken after a first pause, so a poll already in flight has had time to arrive.
    // A second pause must then add nothing.
    const auto polls = fixture_.sent("/cgi-bin/mmwebwx-bin/login").size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fixture_.sent("/cgi-bin/mmwebwx-bin/login").size(), polls);  // the poller is gone
}

TEST_F(QrLoginRoad, LoggingOutDuringALoginStopsIt) {
    // The queued log-out runs inside the login's event loop and ends the login as stopped.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { program_.logOut(); }, Qt::QueuedConnection);
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::stopped);
    // Stopping also clears the login id.
    EXPECT_EQ(session().loginUuid, "");
}

// jslogin is held for 30 s, so the login stays stuck in its first request while the timer fires.
TEST_F(QrLoginRoad, AHungRequestLeavesTheWindowWorkingAndALogOutEndsIt) {
    fixture_.service().failNext("/jslogin", SimFailure::delay(30s));
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point loggedOutAt;
    QTimer::singleShot(200ms, [&] {
        loggedOutAt = std::chrono::steady_clock::now();
        program_.logOut();
    });
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::stopped);
    // The timer ran while the request hung, and the log-out ended the request at once.
    ASSERT_NE(loggedOutAt, std::chrono::steady_clock::time_point());
    // The timer had to fire within about 2 s of the start even though the request hung. That shows
    // events were still being processed.
    EXPECT_LT(loggedOutAt - started, test::promptly(2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - loggedOutAt, test::promptly(1000ms));
}

// A second login started from inside the running one must be refused at once without disturbing
// the first.
TEST_F(QrLoginRoad, ASecondLoginWhileOneRunsIsRefused) {
    // Starting from loggedIn means a nested call that never ran fails the check below.
    LoginResult nested = LoginResult::loggedIn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            nested = test::logInAndWait(program_);
            // Closing the QR window then ends the outer login, which is why it reports cancelled.
            program_.onQrWindowDestroyed();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(test::logInAndWait(program_), LoginResult::cancelled);
    EXPECT_EQ(nested, LoginResult::alreadyRunning);
}

}  // namespace
}  // namespace velmo
