// The road to a session over a real server: jslogin, the QR picture, the
// held login poll and its release by the phone, the login page with its
// cookies, webwxinit.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "text/json_reader.h"
#include "text/text_ops.h"
#include "service_client.h"
#include "sim/sim_pictures.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using simtest::HttpReply;
using simtest::ServiceUnderTest;
using Clock = std::chrono::steady_clock;

// Shared path prefix of the web endpoints; each request target below is built by appending an
// endpoint name and its query to it.
const std::string cgi = "/cgi-bin/mmwebwx-bin/";

// Builds a login poll target for one id. The first poll of a round passes tip "1" by default, and
// the follow-up polls here pass "0". The trailing `_` value is fixed, so two calls with the same
// arguments give the same target.
std::string pollTarget(const std::string& uuid, const char* tip = "1") {
    return cgi + "login?uuid=" + uuid + "&tip=" + tip + "&_=1700000000456";
}

// A poll started now, answered later.
std::future<HttpReply> pollLater(ServiceUnderTest& sim, const std::string& uuid) {
    // Runs the poll on its own thread through std::launch::async, so the calling thread can act
    // for the phone while the server holds the poll. `sim` is captured by reference, so each
    // caller calls get() on the future before `sim` goes away; `uuid` is copied.
    return std::async(std::launch::async, [&sim, uuid] { return sim.get(sim.loginHost(), pollTarget(uuid, "0")); });
}

// Truncates to whole milliseconds. The tests use it both ways: `>=` a hold shows the hold ran its
// full length, and `<` a bound well under the hold shows an event released the request early.
std::chrono::milliseconds elapsedSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Only the first app id gets code 200 and an id of ten characters followed by "==". The other ids,
// including the empty one, get code 400 with a non-empty error text.
TEST(SimLogin, JsLoginGivesAnIdOnlyForTheRightAppId) {
    ServiceUnderTest sim;
    const struct {
        const char* appid;
        const char* expected;
    } cases[] = {
        {"wx782c26e4c19acffb", R"(window\.QRLogin\.code = 200; window\.QRLogin\.uuid = "[A-Za-z0-9_-]{10}==";)"},
        {"tt830u90s0p54dsxvs", R"(window\.QRLogin\.code = 400; window\.QRLogin\.error = "[^"]+";)"},
        {"wrong", R"(window\.QRLogin\.code = 400; window\.QRLogin\.error = "[^"]+";)"},
        {"", R"(window\.QRLogin\.code = 400; window\.QRLogin\.error = "[^"]+";)"},
    };
    // Every case runs against the same server, so a refused app id is checked to leave no state
    // that changes the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appid);
        // The redirect_uri is sent percent-encoded, as one query value; only the appid part varies
        // between cases.
        const HttpReply reply = sim.get(sim.loginHost(), std::string("/jslogin?appid=") + c.appid +
                                                             "&redirect_uri=https%3A%2F%2Fwx.qq.com%2Fcgi-bin%2F"
                                                             "mmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=1");
        // The HTTP status is 200 even for code 400; the refusal shows only in the script body.
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(reply.header("Content-Type"), "text/javascript");
        // regex_match has to cover the whole body, so any text before or after the expected
        // statement fails the case.
        EXPECT_TRUE(std::regex_match(reply.body, std::regex(c.expected))) << reply.body;
    }
}

// The QR picture is fetched over plain HTTP. It has to decode as a 430×430 JPEG and be
// byte-for-byte what simQrCodeJpeg makes for the phone's login link with this id, so the same link
// always gives the same bytes.
TEST(SimLogin, TheQrPictureOverPlainHttpEncodesThePhonesLoginLink) {
    ServiceUnderTest sim;
    const std::string uuid = sim.requestUuid();
    const HttpReply reply = sim.plainGet(sim.loginHost(), "/qrcode/" + uuid + "?t=webwx");
    // Stops here on a cut-off reply, so the decoder never sees a partial JPEG.
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.header("Content-Type"), "image/jpeg");
    const QImage image =
        QImage::fromData(QByteArray(reply.body.data(), static_cast<qsizetype>(reply.body.size())), "JPEG");
    // A null image has no meaningful size, so the size check only runs on a decoded picture.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(430, 430));
    EXPECT_EQ(reply.body, simQrCodeJpeg("https://login.weixin.qq.com/l/" + uuid));
}

// With nothing happening on the phone, the poll is held for at least loginPollHold, then answers
// 408, and the stage stays at waiting.
TEST(SimLogin, ThePollIsHeldAndAnswers408WhileNothingHappens) {
    ServiceUnderTest sim;
    const std::string uuid = sim.requestUuid();
    const auto start = Clock::now();
    const HttpReply reply = sim.get(sim.loginHost(), pollTarget(uuid));
    // Reads the hold from the server's own options, so the check follows whatever hold the default
    // options set.
    EXPECT_GE(elapsedSince(start), sim.options().loginPollHold);
    EXPECT_EQ(reply.body, "window.code=408;");
    EXPECT_EQ(sim.service().loginStage(), SimLoginStage::waiting);
}

// The hold is raised to 3000 ms so that an answer in under 2000 ms can only come from the scan or
// the confirmation, not from the hold running out.
TEST(SimLogin, TheScanAndTheConfirmationReleaseAHeldPollAtOnce) {
    SimServiceOptions options = simtest::quickOptions();
    options.loginPollHold = 3000ms;
    ServiceUnderTest sim(options);
    const std::string uuid = sim.requestUuid();

    auto start = Clock::now();
    auto poll = pollLater(sim, uuid);
    // The 100 ms pause lets the poll reach the server and be held before the phone acts, so the
    // release of an already held poll is what gets checked.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(sim.service().scanQrCode());
    HttpReply reply = poll.get();
    EXPECT_LT(elapsedSince(start), 2000ms);
    // The 201 answer carries the user's avatar as a base64 JPEG inside a quoted data URL, closed
    // by "';".
    ASSERT_TRUE(reply.body.starts_with("window.code=201;window.userAvatar = 'data:img/jpg;base64,")) << reply.body;
    ASSERT_TRUE(reply.body.ends_with("';"));
    // Takes the text between "base64," and the next single quote, i.e. the bare base64 payload,
    // which has to decode to a JPEG.
    const std::string avatar = textBetween(reply.body, "base64,", "'");
    EXPECT_FALSE(QImage::fromData(
                     QByteArray::fromBase64(QByteArray(avatar.data(), static_cast<qsizetype>(avatar.size()))), "JPEG")
                     .isNull());

    // Second round on the same id: the confirmation has to release a newly held poll just as the
    // scan did.
    start = Clock::now();
    poll = pollLater(sim, uuid);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(sim.service().confirmLogin());
    reply = poll.get();
    EXPECT_LT(elapsedSince(start), 2000ms);
    // The uuid is put into the pattern with each '=' escaped. The ticket group allows letters,
    // digits, '_', '@' and '-', and scan has to be exactly ten digits.
    const std::regex redirect(
        "window\\.code=200;\nwindow\\.redirect_uri=\"https://wx2\\.qq\\.com/cgi-bin/mmwebwx-bin/"
        "webwxnewloginpage\\?ticket=([A-Za-z0-9_@-]+)&uuid=" +
        replaceAll(uuid, "=", "\\=") + "&lang=zh_CN&scan=([0-9]{10})\";");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(reply.body, parts, redirect)) << reply.body;
    // After the confirmation, the service's own stage agrees with what the poll reported.
    EXPECT_EQ(sim.service().loginStage(), SimLoginStage::confirmed);
    // The client finds the web host with the greedy "https.+.com": nothing after the host may stretch it.
    EXPECT_EQ(reply.body.find("com", reply.body.find("qq.com") + 6), std::string::npos);
}

// After a scan is reported once with 201, the next poll with tip 0 is held for the full hold again
// and ends with 408; the scan is not repeated.
TEST(SimLogin, AScanIsReportedOnceThenThePollIsHeldAgain) {
    ServiceUnderTest sim;
    const std::string uuid = sim.requestUuid();
    ASSERT_TRUE(sim.service().scanQrCode());
    EXPECT_TRUE(sim.get(sim.loginHost(), pollTarget(uuid)).body.starts_with("window.code=201;"));
    const auto start = Clock::now();
    EXPECT_EQ(sim.get(sim.loginHost(), pollTarget(uuid, "0")).body, "window.code=408;");
    EXPECT_GE(elapsedSince(start), sim.options().loginPollHold);
}

// With a 150 ms lifetime, a well-formed id that was never issued and an issued id past its
// lifetime both get 400. Expiry also moves the stage to expired, and a later confirmation is
// refused.
TEST(SimLogin, UnknownAndExpiredIdsGet400) {
    SimServiceOptions options = simtest::quickOptions();
    options.qrCodeLifetime = 150ms;
    ServiceUnderTest sim(options);
    // "AAAAAAAAAA==" has the shape of an issued id, so the refusal rests on the id being unknown,
    // not on its form.
    EXPECT_EQ(sim.get(sim.loginHost(), pollTarget("AAAAAAAAAA==")).body, "window.code=400;");

    const std::string uuid = sim.requestUuid();
    // 200 ms of sleep is past the 150 ms lifetime, so the poll that follows sees the id expired.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sim.get(sim.loginHost(), pollTarget(uuid)).body, "window.code=400;");
    EXPECT_EQ(sim.service().loginStage(), SimLoginStage::expired);
    EXPECT_FALSE(sim.service().confirmLogin());
}

// With autoConfirmAfter set, no call is made for the phone. The first poll after the picture is
// fetched reports the scan, and the next one ends with the 200 confirmation.
TEST(SimLogin, ThePhoneConfirmsByItselfWhenAsked) {
    SimServiceOptions options = simtest::quickOptions();
    options.autoConfirmAfter = 200ms;
    options.loginPollHold = 2000ms;
    ServiceUnderTest sim(options);
    const std::string uuid = sim.requestUuid();
    // Nothing has happened yet right after the id is issued.
    EXPECT_EQ(sim.service().loginStage(), SimLoginStage::waiting);
    sim.plainGet(sim.loginHost(), "/qrcode/" + uuid + "?t=webwx");
    EXPECT_TRUE(sim.get(sim.loginHost(), pollTarget(uuid)).body.starts_with("window.code=201;"));
    const auto start = Clock::now();
    EXPECT_TRUE(sim.get(sim.loginHost(), pollTarget(uuid, "0")).body.starts_with("window.code=200;\n"));
    // 1500 ms is under the 2000 ms hold, so the 200 came from the automatic confirmation, not from
    // the hold expiring.
    EXPECT_LT(elapsedSince(start), 1500ms);
}

std::string redirectTarget(ServiceUnderTest& sim) {
    const std::string uuid = sim.requestUuid();
    sim.service().confirmLogin();
    const std::string body = sim.get(sim.loginHost(), pollTarget(uuid)).body;
    return textBetween(body, "https://" + sim.webHost(), "\"");
}

// Whether the login page comes as 200 or as 301, it carries the credentials in its XML body and
// seven cookies. A second use of the same ticket gets 1203 and no cookies.
TEST(SimLoginPage, GivesTheCredentialsAndTheCookiesOnce) {
    for (const bool as301 : {false, true}) {
        SCOPED_TRACE(as301 ? "301" : "200");
        SimServiceOptions options = simtest::quickOptions();
        options.newLoginPageAs301 = as301;
        ServiceUnderTest sim(options);
        const std::string target = redirectTarget(sim);
        const HttpReply page = sim.get(sim.webHost(), target);

        EXPECT_EQ(page.statusLine, as301 ? "HTTP/1.1 301 Moved Permanently" : "HTTP/1.1 200 OK");
        // Even the 301 form sends no Location header, so the client has to read the body rather
        // than follow a redirect.
        EXPECT_TRUE(page.header("Location").empty());
        std::smatch values;
        // The four capture groups are skey, wxsid, wxuin and pass_ticket, in that order; they are
        // checked against the session the service now holds.
        ASSERT_TRUE(std::regex_match(
            page.body, values,
            std::regex("<error><ret>0</ret><message></message><skey>(@crypt_[0-9a-f]{8}_[0-9a-f]{32})</skey>"
                       "<wxsid>([A-Za-z0-9]{16})</wxsid><wxuin>([0-9]{10})</wxuin>"
                       "<pass_ticket>([A-Za-z0-9%]+)</pass_ticket><isgrayscale>1</isgrayscale></error>")))
            << page.body;
        const auto session = sim.service().session();
        ASSERT_TRUE(session);
        EXPECT_EQ(values[1], session->skey);
        EXPECT_EQ(values[2], session->sid);
        EXPECT_EQ(values[3], session->uin);
        EXPECT_EQ(values[4], session->passTicket);
        // The pass_ticket has to contain both %2B and %2F, the percent forms of '+' and '/', so
        // the client gets an already-encoded ticket to pass on unchanged.
        EXPECT_NE(session->passTicket.find("%2B"), std::string::npos);
        EXPECT_NE(session->passTicket.find("%2F"), std::string::npos);

        std::vector<std::string> names;
        // Each cookie's name is the text before its first '='. The attributes have to end the
        // value exactly (the regex is anchored with $): a Domain ending in qq.com, Path=/, then an
        // Expires date in this layout.
        for (const std::string& cookie : page.headers("Set-Cookie")) {
            names.push_back(cookie.substr(0, cookie.find('=')));
            EXPECT_TRUE(
                std::regex_search(cookie, std::regex("; Domain=\\.?[a-z0-9.]*qq\\.com; Path=/; Expires=[A-Z][a-z]{2}, "
                                                     "[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4} [0-9:]{8} GMT$")))
                << cookie;
        }
        // Both the names and their order are pinned.
        EXPECT_EQ(names, (std::vector<std::string>{"wxuin", "wxsid", "wxloadtime", "mm_lang", "webwx_data_ticket",
                                                   "webwxuvid", "webwx_auth_ticket"}));
        // Read from the raw response so the cookie values can be matched to the session's uin and
        // sid as sent.
        EXPECT_NE(page.raw.find("Set-Cookie: wxuin=" + session->uin + ";"), std::string::npos);
        EXPECT_NE(page.raw.find("Set-Cookie: wxsid=" + session->sid + ";"), std::string::npos);

        // The same ticket a second time: the answer is error 1203 with no cookies, so a ticket
        // yields one session only.
        const HttpReply again = sim.get(sim.webHost(), target);
        EXPECT_TRUE(std::regex_match(again.body, std::regex("<error><ret>1203</ret><message>[^<]+</message></error>")))
            << again.body;
        EXPECT_TRUE(again.headers("Set-Cookie").empty());
    }
}

// The forged target differs from the issued one only where "ticket=A" becomes "ticket=B". It gets
// 1203, and the real ticket is still usable afterwards, so a refused ticket does not spend the
// real one.
TEST(SimLoginPage, RefusesTicketsItDidNotIssue) {
    ServiceUnderTest sim;
    const std::string target = redirectTarget(sim);
    const std::string forged = replaceAll(target, "ticket=A", "ticket=B");
    EXPECT_TRUE(sim.get(sim.webHost(), forged).body.starts_with("<error><ret>1203</ret>"));
    // The real ticket still works afterwards.
    EXPECT_TRUE(sim.get(sim.webHost(), target).body.starts_with("<error><ret>0</ret>"));
}

// webwxinit answers with the profile taken from the scenario and a four-pair sync key whose first
// key is "1" and last is "1000". The opening of the body is pinned down to its line breaks.
TEST(SimInit, AnswersWithTheProfileAndTheSyncKeyInTheServicesLayout) {
    ServiceUnderTest sim;
    const simtest::LoggedIn session = sim.logIn();
    const std::string& reply = session.initReply;
    EXPECT_TRUE(reply.starts_with("{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"Count\": ")) << reply;

    const JsonReader json = JsonReader::fromUtf8(reply);
    ASSERT_TRUE(json.valid());
    const SimScenario scenario = sim.service().scenario();
    EXPECT_EQ(json["User.NickName"].rawUtf8(), "\"" + scenario.self.nickName + "\"");
    EXPECT_EQ(json["User.UserName"].rawUtf8(), "\"" + scenario.self.userName + "\"");
    // Uin is written as a bare number, while NickName, UserName and SKey are quoted strings.
    EXPECT_EQ(json["User.Uin"].rawUtf8(), session.uin);
    EXPECT_EQ(json["User.Sex"].rawUtf8(), "1");
    EXPECT_TRUE(json["User.HeadImgUrl"].rawUtf8().starts_with("\"\\/cgi-bin\\/mmwebwx-bin\\/webwxgeticon?seq="));
    EXPECT_EQ(json["SKey"].rawUtf8(), "\"" + session.skey + "\"");
    // Count has to agree with the number of entries actually in ContactList.
    EXPECT_EQ(json["Count"].rawUtf8(), std::to_string(json["ContactList"].size()));
    EXPECT_TRUE(json["ChatSet"].rawUtf8().starts_with("\"filehelper,"));
    for (const char* member :
         {"ClientVersion", "SystemTime", "GrayScale", "InviteStartCount", "MPSubscribeMsgCount", "MPSubscribeMsgList",
          "ClickReportInterval", "User.WebWxPluginSwitch", "User.HeadImgFlag", "User.SnsFlag"}) {
        EXPECT_TRUE(json[member].exists()) << member;
    }
    // syncKeyOf reads the key from the reply in the forms the later sync calls need.
    const simtest::SyncKeyForms key = simtest::syncKeyOf(reply);
    EXPECT_EQ(json["SyncKey.Count"].rawUtf8(), "4");
    ASSERT_EQ(key.pairs.size(), 4u);
    EXPECT_EQ(key.pairs[0].first, "1");
    EXPECT_EQ(key.pairs[3].first, "1000");
}

// The session is recognised by the uin and sid in the body. Missing cookies are accepted, but
// cookies that name another sid, or a wrong uin or sid in the body, get 1100, as does any request
// once the session has ended.
TEST(SimInit, TheSessionIsKnownByUinAndSidOnly) {
    ServiceUnderTest sim;
    const simtest::LoggedIn good = sim.logIn();
    const struct {
        const char* name;
        std::string uin;
        std::string sid;
        std::string cookies;
        const char* ret;
    } cases[] = {
        {"right", good.uin, good.sid, good.cookies, "0"},
        {"no cookies", good.uin, good.sid, "", "0"},
        {"wrong sid", good.uin, "AAAAAAAAAAAAAAAA", good.cookies, "1100"},
        {"wrong uin", "1234567890", good.sid, good.cookies, "1100"},
        {"cookie of another session", good.uin, good.sid, "wxuin=" + good.uin + "; wxsid=BBBBBBBBBBBBBBBB", "1100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the good session and replaces only uin and sid. initBody writes those into
        // the body; the cookies go separately as the case gives them.
        simtest::LoggedIn presented = good;
        presented.uin = c.uin;
        presented.sid = c.sid;
        const HttpReply reply =
            sim.post(sim.webHost(), cgi + "webwxinit?r=1", ServiceUnderTest::initBody(presented), c.cookies);
        EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=UTF-8");
        EXPECT_EQ(JsonReader::fromUtf8(reply.body)["BaseResponse.Ret"].rawUtf8(), c.ret);
    }
    // Ends the session from the phone's side; after this even the original credentials get 1100.
    sim.service().endSession();
    EXPECT_EQ(JsonReader::fromUtf8(
                  sim.post(sim.webHost(), cgi + "webwxinit?r=1", ServiceUnderTest::initBody(good), good.cookies)
                      .body)["BaseResponse.Ret"]
                  .rawUtf8(),
              "1100");
}

// A second login ends the first session: the sids differ, the old session gets 1101 and the new
// one 0.
TEST(SimLogin, ANewLoginEndsTheOldSession) {
    ServiceUnderTest sim;
    const simtest::LoggedIn first = sim.logIn();
    const simtest::LoggedIn second = sim.logIn();
    EXPECT_NE(first.sid, second.sid);
    const auto retOf = [&](const simtest::LoggedIn& session) {
        return std::string(JsonReader::fromUtf8(sim.post(sim.webHost(), cgi + "webwxinit?r=1",
                                                         ServiceUnderTest::initBody(session), session.cookies)
                                                    .body)["BaseResponse.Ret"]
                               .rawUtf8());
    };
    EXPECT_EQ(retOf(first), "1101");
    EXPECT_EQ(retOf(second), "0");
}

// Stopping the server while a 4000 ms poll is held returns within 1000 ms, and the poll ends with
// an empty body instead of waiting out the hold.
TEST(SimLogin, StoppingTheServerCutsAHeldPollShort) {
    SimServiceOptions options = simtest::quickOptions();
    options.loginPollHold = 4000ms;
    ServiceUnderTest sim(options);
    const std::string uuid = sim.requestUuid();
    auto poll = pollLater(sim, uuid);
    // The 200 ms pause lets the poll be held before the server stops.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    sim.server().stop();
    EXPECT_LT(elapsedSince(start), 1000ms);
    EXPECT_TRUE(poll.get().body.empty());
}

}  // namespace
}  // namespace velmo
