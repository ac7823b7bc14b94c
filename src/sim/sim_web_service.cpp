#include "sim/sim_web_service.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "http/json_reader.h"
#include "http/text_ops.h"
#include "sim/sim_json_writer.h"
#include "sim/sim_pictures.h"
#include "sim/sim_pinyin.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view cgi = "/cgi-bin/mmwebwx-bin/";
constexpr std::string_view qrCodePrefix = "/qrcode/";
constexpr std::string_view urlSafeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view alphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view hexDigits = "0123456789abcdef";

// The service's Ret values.
constexpr int retBadRequest = 1;
constexpr int retUnknownSession = 1100;
constexpr int retSessionEnded = 1101;
constexpr int retLoginRefused = 1203;
constexpr int retNoSuchContact = 1204;
constexpr int retTooFrequent = 1205;

// The system notices as the service words them; it sends the link HTML-escaped.
constexpr std::string_view deletedNotice =
    "开启了朋友验证，你还不是他（她）朋友。请先发送朋友验证请求，对方验证通过后，才能聊天。"
    "&lt;a href=\"weixin://findfriend/verifycontact\"&gt;发送朋友验证&lt;/a&gt;";
constexpr std::string_view blockedNotice = "消息已发出，但被对方拒收了。";
constexpr std::string_view tooFrequentNotice = "发送消息过于频繁，请稍后再试。";

constexpr std::array chatTexts{"在吗？",
                               "周末一起吃饭吧",
                               "[微笑]",
                               "收到，谢谢！",
                               "哈哈哈哈",
                               "明天几点到？",
                               "好的<span class=\"emoji emoji1f44d\"></span>"};

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::int64_t> parseNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string percentEncodeBase64(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '+': out += "%2B"; break;
            case '/': out += "%2F"; break;
            case '=': out += "%3D"; break;
            default: out += c;
        }
    }
    return out;
}

// Cookie items "a=1;b=2;" or "a=1; b=2": the first value of `name`.
std::optional<std::string> cookieValue(const SimRequest& request, std::string_view name) {
    for (const auto& [header, value] : request.headers) {
        if (toLowerAscii(header) != "cookie") continue;
        for (const auto item : splitText(value, ";")) {
            const auto trimmed = trimSpaces(item);
            const auto equals = trimmed.find('=');
            if (equals == std::string_view::npos) continue;
            if (trimSpaces(trimmed.substr(0, equals)) == name)
                return std::string(trimSpaces(trimmed.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

// A member's string value from a parsed body; nullopt when absent.
std::optional<std::string> bodyText(const JsonReader& body, std::string_view path) {
    const JsonNode node = body[path];
    if (!node.exists() || node.isArray() || node.isObject()) return std::nullopt;
    return simJsonUnquote(node.rawUtf8());
}

// The notice a text to `recipient` brings; nullopt for someone who still has the user as a friend.
std::optional<std::string> zombieNotice(const SimContact& recipient) {
    if (recipient.kind == SimContactKind::stranger ||
        (recipient.kind == SimContactKind::person && recipient.friendship == SimFriendship::deletedUser)) {
        return recipient.nickName + std::string(deletedNotice);
    }
    if (recipient.kind == SimContactKind::person && recipient.friendship == SimFriendship::blockedUser) {
        return std::string(blockedNotice);
    }
    return std::nullopt;
}

}  // namespace

// --- state -----------------------------------------------------------------

struct SimWebService::LoginCode {
    std::string uuid;
    Clock::time_point created;
    bool scanned = false;
    bool scanReported = false;  // a poll has answered 201 for the scan
    bool confirmed = false;
    bool expired = false;
    std::optional<Clock::time_point> confirmAt;
    std::int64_t scanTime = 0;
    std::string ticket;
    bool ticketUsed = false;
};

struct SimWebService::Session {
    std::string uin;
    std::string sid;
    std::string skey;
    std::string passTicket;  // percent-encoded, as in the page
    std::string dataTicket;
    std::string authTicket;
    std::string uvid;
    std::int64_t loadTime = 0;
    bool alive = true;
    // Every message of the session in order; the SyncKey's key 1 is a cursor into it.
    std::vector<SimChatMessage> messages;
    std::size_t issuedCursor = 0;  // where the last SyncKey handed out points
    std::multimap<Clock::time_point, SimChatMessage> notYetDue;  // notices, by the time they come due
    std::int64_t keyBase1 = 0;
    std::int64_t keyBase2 = 0;
    std::int64_t keyBase3 = 0;
    std::int64_t rounds = 0;
    std::int64_t key1000 = 0;
    std::int64_t contactSeqBase = 0;
    Clock::time_point lastChat;
};

struct SimWebService::Credentials {
    std::optional<std::string> uin;
    std::optional<std::string> sid;
    std::optional<std::string> skey;
    std::optional<std::string> passTicket;  // decoded
    std::optional<std::string> cookieUin;
    std::optional<std::string> cookieSid;

    void takeCookies(const SimRequest& request) {
        cookieUin = cookieValue(request, "wxuin");
        cookieSid = cookieValue(request, "wxsid");
    }
    // BaseRequest of a parsed body; an empty Skey (webwxinit sends one) says nothing.
    void takeBaseRequest(const JsonReader& body) {
        uin = bodyText(body, "BaseRequest.Uin");
        sid = bodyText(body, "BaseRequest.Sid");
        skey = bodyText(body, "BaseRequest.Skey");
        if (skey && skey->empty()) skey.reset();
    }

    // What a JSON endpoint is shown: the body's BaseRequest and the cookies,
    // and the pass_ticket query parameter for the endpoints that check it.
    enum class PassTicket { ignored, checked };
    static Credentials fromBody(const SimRequest& request, const JsonReader& body, PassTicket passTicketRule) {
        Credentials presented;
        presented.takeBaseRequest(body);
        presented.takeCookies(request);
        if (passTicketRule == PassTicket::checked) presented.passTicket = request.queryValue("pass_ticket");
        return presented;
    }
};

SimServiceOptions SimServiceOptions::demo() {
    SimServiceOptions options;
    options.autoConfirmAfter = 3000ms;
    options.statusNotifyAfterLogin = true;
    options.friendChatEvery = 40000ms;
    options.noticeDelay = 150ms;  // a notice comes a moment after the text, as on the service
    return options;
}

SimWebService::SimWebService(SimScenario scenario, SimServiceOptions options)
    : options_(std::move(options)), scenario_(std::move(scenario)), random_(options_.seed) {}

SimWebService::~SimWebService() = default;

SimServer::Handler SimWebService::handler() {
    return [this](const SimRequest& request, const SimControl& control) { return handle(request, control); };
}

std::string SimWebService::pushHost() const { return "webpush." + options_.webHost; }

std::vector<std::string> SimWebService::hostNames() const { return {options_.loginHost, options_.webHost, pushHost()}; }

// --- dispatch -------------------------------------------------------------

SimResponse SimWebService::handle(const SimRequest& request, const SimControl& control) {
    const std::optional<SimFailure> failure = takeFailure(request.path);
    if (failure) {
        if (auto standIn = simStandInReply(request, *failure)) return std::move(*standIn);
    }
    SimResponse response = failure ? route(simRequestAnswered(request, *failure), control) : route(request, control);
    if (failure) simDamageReply(request, *failure, response);
    return response;
}

SimResponse SimWebService::route(const SimRequest& request, const SimControl& control) {
    const std::string_view path = request.path;
    if (request.host == toLowerAscii(options_.loginHost)) {
        if (path == "/jslogin") return jsLogin(request);
        if (path.starts_with(qrCodePrefix)) return qrCodePicture(request);
        if (path == std::string(cgi) + "login") return loginPoll(request, control);
    } else if (request.host == toLowerAscii(pushHost())) {
        if (path == std::string(cgi) + "synccheck") return syncCheck(request, control);
    } else if (request.host == toLowerAscii(options_.webHost) && path.starts_with(cgi)) {
        const std::string_view name = path.substr(cgi.size());
        if (name == "webwxnewloginpage") return newLoginPage(request);
        if (name == "webwxinit") return init(request);
        if (name == "webwxgeticon" || name == "webwxgetheadimg") return headImage(request);
        if (name == "webwxgetcontact") return contactPage(request);
        if (name == "webwxbatchgetcontact") return batchContacts(request);
        if (name == "webwxsync") return sync(request);
        if (name == "webwxsendmsg") return sendMessage(request);
        if (name == "webwxoplog") return opLog(request);
    }
    return simTextResponse(404, "<html><body><h1>404 Not Found</h1></body></html>");
}

std::optional<SimFailure> SimWebService::takeFailure(std::string_view path) {
    std::lock_guard lock(mutex_);
    for (auto& [covered, queue] : failures_) {
        const bool matches = covered == path || (covered.ends_with('/') && path.starts_with(covered));
        if (!matches || queue.empty()) continue;
        const SimFailure failure = queue.front();
        queue.pop_front();
        return failure;
    }
    return std::nullopt;
}

void SimWebService::failNext(std::string_view path, SimFailure failure, int times) {
    std::lock_guard lock(mutex_);
    auto& queue = failures_[std::string(path)];
    for (int i = 0; i < times; ++i) queue.push_back(failure);
}

template <class Done>
bool SimWebService::waitUntil(Lock& lock, Clock::time_point until, const SimControl& control, Done done) {
    // The server's stop cannot wake our condition variable, so long waits go in short slices.
    constexpr Clock::duration slice = 20ms;
    while (!done()) {
        if (control.stopping()) return false;
        const auto now = Clock::now();
        if (now >= until) return false;
        changed_.wait_for(lock, std::min<Clock::duration>(until - now, slice));
    }
    return true;
}

// --- the login host ----------------------------------------------------------

SimResponse SimWebService::jsLogin(const SimRequest& request) {
    if (request.queryValue("appid").value_or("") != options_.appId) {
        return simJavaScriptResponse(simJsLoginError(400, "invalid appid"));
    }
    Lock lock(mutex_);
    const auto now = Clock::now();
    // Codes nobody can use any more are forgotten; held polls keep theirs alive.
    std::erase_if(codes_, [&](const auto& entry) { return now - entry.second->created > 2 * options_.qrCodeLifetime; });
    auto code = std::make_shared<LoginCode>();
    do {
        // The client finds the web host with "https.+.com"; a "com" in an id would stretch it.
        code->uuid = randomText(urlSafeAlphabet, 10) + "==";
    } while (code->uuid.find("com") != std::string::npos || codes_.contains(code->uuid));
    code->created = now;
    newestUuid_ = code->uuid;
    codes_[code->uuid] = code;
    return simJavaScriptResponse(simJsLoginReply(code->uuid));
}

SimResponse SimWebService::qrCodePicture(const SimRequest& request) {
    const std::string uuid = request.path.substr(qrCodePrefix.size());
    if (options_.autoConfirmAfter) {
        Lock lock(mutex_);
        const auto found = codes_.find(uuid);
        if (found != codes_.end()) {
            LoginCode& code = *found->second;
            updateCode(code, Clock::now());
            if (!code.scanned && scanLocked(code)) code.confirmAt = Clock::now() + *options_.autoConfirmAfter;
        }
    }
    // The picture encodes the phone's login link for whatever id is asked, as the service's does.
    return simJpegResponse(simQrCodeJpeg("https://login.weixin.qq.com/l/" + uuid));
}

SimResponse SimWebService::loginPoll(const SimRequest& request, const SimControl& control) {
    enum class Answer { unknown, waiting, scanned, confirmed };
    const std::string uuid = request.queryValue("uuid").value_or("");
    Answer answer = Answer::unknown;
    std::string redirect;
    std::string selfUserName;
    std::string selfNickName;
    {
        Lock lock(mutex_);
        selfUserName = scenario_.self.userName;
        selfNickName = scenario_.self.nickName;
        const auto found = codes_.find(uuid);
        if (found != codes_.end()) {
            const std::shared_ptr<LoginCode> code = found->second;
            const auto news = [&] {
                updateCode(*code, Clock::now());
                return code->expired || code->confirmed || (code->scanned && !code->scanReported);
            };
            if (!news()) waitUntil(lock, Clock::now() + options_.loginPollHold, control, news);
            if (code->expired) {
                answer = Answer::unknown;
            } else if (code->confirmed) {
                answer = Answer::confirmed;
                redirect = "https://" + options_.webHost + std::string(cgi) +
                           "webwxnewloginpage?ticket=" + code->ticket + "&uuid=" + code->uuid +
                           "&lang=zh_CN&scan=" + std::to_string(code->scanTime);
            } else if (code->scanned && !code->scanReported) {
                code->scanReported = true;
                answer = Answer::scanned;
            } else {
                answer = Answer::waiting;
            }
        }
    }
    switch (answer) {
        case Answer::unknown: return simJavaScriptResponse(simLoginCodeReply(400));
        case Answer::waiting: return simJavaScriptResponse(simLoginWaitingReply());
        case Answer::scanned: {
            const SimPinyin self = simPinyin(selfNickName);
            const char letter = self.initials.empty() ? '?' : self.initials.front();
            return simJavaScriptResponse(simLoginScannedReply(simHeadImageJpeg(selfUserName, letter)));
        }
        case Answer::confirmed: break;
    }
    return simJavaScriptResponse(simLoginConfirmedReply(redirect));
}

SimWebService::LoginCode* SimWebService::newestCode() {
    const auto found = codes_.find(newestUuid_);
    return found == codes_.end() ? nullptr : found->second.get();
}

void SimWebService::updateCode(LoginCode& code, Clock::time_point now) {
    if (!code.confirmed && !code.expired && now - code.created > options_.qrCodeLifetime) {
        code.expired = true;
        changed_.notify_all();
    }
    if (code.confirmAt && !code.confirmed && !code.expired && now >= *code.confirmAt) confirmLocked(code);
}

bool SimWebService::scanLocked(LoginCode& code) {
    if (code.expired) return false;
    if (!code.scanned) {
        code.scanned = true;
        code.scanTime = unixNow();
        changed_.notify_all();
    }
    return true;
}

void SimWebService::confirmLocked(LoginCode& code) {
    if (code.confirmed || !scanLocked(code)) return;
    do {
        code.ticket = "A" + randomText(urlSafeAlphabet, 23) + "@qrticket_0";
    } while (code.ticket.find("com") != std::string::npos);
    code.confirmed = true;
    changed_.notify_all();
}

bool SimWebService::scanQrCode() {
    std::lock_guard lock(mutex_);
    LoginCode* code = newestCode();
    if (code == nullptr) return false;
    updateCode(*code, Clock::now());
    return scanLocked(*code);
}

bool SimWebService::confirmLogin() {
    std::lock_guard lock(mutex_);
    LoginCode* code = newestCode();
    if (code == nullptr) return false;
    updateCode(*code, Clock::now());
    if (code->expired) return false;
    confirmLocked(*code);
    return true;
}

// --- the session ------------------------------------------------------------

SimResponse SimWebService::newLoginPage(const SimRequest& request) {
    const std::string ticket = request.queryValue("ticket").value_or("");
    const std::string uuid = request.queryValue("uuid").value_or("");
    Lock lock(mutex_);
    const auto found = codes_.find(uuid);
    if (found == codes_.end() || !found->second->confirmed || found->second->ticketUsed ||
        found->second->ticket != ticket) {
        return simPlainResponse(simLoginPageError(
            retLoginRefused,
            "当前登录环境异常。为了你的帐号安全，暂时不能登录web微信。你可以通过手机客户端或者windows微信登录。"));
    }
    found->second->ticketUsed = true;

    // One web session per account: a new login ends the old one.
    for (auto& old : sessions_) old->alive = false;
    auto session = std::make_unique<Session>();
    session->uin = scenario_.self.uin;
    session->sid = randomText(alphanumeric, 16);
    session->skey = "@crypt_" + randomText(hexDigits, 8) + "_" + randomText(hexDigits, 32);
    std::string ticketBytes;
    do {
        ticketBytes = randomText(base64Alphabet, 64);
    } while (ticketBytes.find('+') == std::string::npos || ticketBytes.find('/') == std::string::npos);
    session->passTicket = percentEncodeBase64(ticketBytes);
    session->dataTicket = "gSc" + randomText(base64Alphabet, 29) + "=";
    session->authTicket = randomText(base64Alphabet, 128) + "==";
    session->uvid = randomText(hexDigits, 64);
    session->loadTime = unixNow();
    session->keyBase1 = 600000000 + static_cast<std::int64_t>(random_() % 100000000);
    session->keyBase2 = session->keyBase1 + 211;
    session->keyBase3 = session->keyBase1 + 104;
    session->key1000 = session->loadTime;
    session->contactSeqBase = 100000000 + static_cast<std::int64_t>(random_() % 800000000);
    session->lastChat = Clock::now();
    Session& live = *session;
    sessions_.push_back(std::move(session));
    changed_.notify_all();

    if (options_.statusNotifyAfterLogin) {
        std::string chats = "filehelper";
        for (const SimContact& contact : scenario_.contacts) {
            if (contact.kind == SimContactKind::groupChat) chats += "," + contact.userName;
        }
        SimChatMessage notice =
            makeMessage(scenario_.self.userName, scenario_.self.userName, 51,
                        "&lt;msg&gt;<br/>&lt;op id='4'&gt;<br/>&lt;username&gt;" + chats +
                            "&lt;/username&gt;<br/>&lt;unreadchatlist&gt;<br/>&lt;/unreadchatlist&gt;"
                            "<br/>&lt;unreadfunctionlist&gt;<br/>&lt;/unreadfunctionlist&gt;<br/>"
                            "&lt;/op&gt;<br/>&lt;/msg&gt;");
        notice.statusNotifyCode = 4;
        notice.statusNotifyUserName = chats;
        deliver(live, std::move(notice));
    }

    const SimLoginPageValues values{live.skey, live.sid, live.uin, live.passTicket};
    SimResponse response = simPlainResponse(simLoginPageXml(values));
    if (options_.newLoginPageAs301) {
        response.status = 301;
        response.reason = "Moved Permanently";
    }
    const std::string domain = "Domain=" + options_.webHost;
    const auto dot = options_.webHost.find('.');
    const std::string parentDomain =
        "Domain=" + (dot == std::string::npos ? options_.webHost : options_.webHost.substr(dot));
    const std::string halfDay = "Expires=" + simCookieDate(live.loadTime + 12 * 3600);
    const std::string year = "Expires=" + simCookieDate(live.loadTime + 365 * 24 * 3600);
    const auto cookie = [&](const std::string& item, const std::string& where, const std::string& expires) {
        response.headers.emplace_back("Set-Cookie", item + "; " + where + "; Path=/; " + expires);
    };
    cookie("wxuin=" + live.uin, domain, halfDay);
    cookie("wxsid=" + live.sid, domain, halfDay);
    cookie("wxloadtime=" + std::to_string(live.loadTime), domain, halfDay);
    cookie("mm_lang=zh_CN", domain, halfDay);
    cookie("webwx_data_ticket=" + live.dataTicket, parentDomain, halfDay);
    cookie("webwxuvid=" + live.uvid, domain, year);
    cookie("webwx_auth_ticket=" + live.authTicket, domain, year);
    return response;
}

SimWebService::Session* SimWebService::liveSession() {
    if (sessions_.empty() || !sessions_.back()->alive) return nullptr;
    return sessions_.back().get();
}

std::pair<SimWebService::Session*, SimWebService::CheckResult> SimWebService::check(const Credentials& presented) {
    if (!presented.sid && !presented.skey && !presented.cookieSid) return {nullptr, CheckResult::unknown};
    const auto matches = [&](const Session& session) {
        const auto same = [](const std::optional<std::string>& given, const std::string& expected) {
            return !given || *given == expected;
        };
        return same(presented.uin, session.uin) && same(presented.sid, session.sid) &&
               same(presented.skey, session.skey) && same(presented.cookieUin, session.uin) &&
               same(presented.cookieSid, session.sid) && same(presented.passTicket, percentDecode(session.passTicket));
    };
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (matches(**it)) return {it->get(), (*it)->alive ? CheckResult::valid : CheckResult::ended};
    }
    return {nullptr, CheckResult::unknown};
}

SimSyncKey SimWebService::syncKeyOf(const Session& session) const {
    return {{1, session.keyBase1 + static_cast<std::int64_t>(session.issuedCursor)},
            {2, session.keyBase2 + session.rounds},
            {3, session.keyBase3 + session.rounds},
            {1000, session.key1000}};
}

SimResponse SimWebService::init(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    Lock lock(mutex_);
    const auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::ignored));
    if (result != CheckResult::valid) {
        return simJsonResponse(
            simJsonErrorReply(request.path, result == CheckResult::ended ? retSessionEnded : retUnknownSession));
    }

    // Recent chats: the file helper, a few group chats with their members, a few friends.
    SimJson chats = SimJson::array();
    chats.push(simFileHelperJson(session->skey));
    std::string chatSet = "filehelper,";
    const SimContactView view{
        .skey = session->skey, .selfUin = session->uin, .withMembers = true, .people = &scenario_};
    std::size_t groups = 0;
    std::size_t friends = 0;
    for (const SimContact& contact : scenario_.contacts) {
        std::size_t& taken = contact.kind == SimContactKind::groupChat ? groups : friends;
        if ((contact.kind != SimContactKind::groupChat && contact.kind != SimContactKind::person) || taken >= 3)
            continue;
        ++taken;
        chats.push(simContactJson(contact, view));
        chatSet += contact.userName + ",";
    }

    SimJson articles = SimJson::array();
    SimJson article = SimJson::object();
    article.add("Title", "今日要闻")
        .add("Digest", "重要新闻第一时间推送")
        .addUrl("Cover", "http://mmbiz.qpic.cn/mmbiz_jpg/simulated/0?wx_fmt=jpeg")
        .addUrl("Url", "http://mp.weixin.qq.com/s?__biz=MjM5&mid=2651&idx=1&sn=simulated#rd");
    articles.push(std::move(article));
    SimJson subscription = SimJson::object();
    const auto accounts = scenario_.ofKind(SimContactKind::officialAccount);
    subscription.add("UserName", accounts.empty() ? std::string() : accounts.front()->userName)
        .add("MPArticleCount", 1)
        .add("MPArticleList", std::move(articles))
        .add("Time", session->loadTime)
        .add("NickName", accounts.empty() ? std::string() : accounts.front()->nickName);
    SimJson subscriptions = SimJson::array();
    subscriptions.push(std::move(subscription));

    SimJson reply = SimJson::object();
    reply.add("BaseResponse", simBaseResponse(0))
        .add("Count", static_cast<std::int64_t>(chats.size()))
        .add("ContactList", std::move(chats))
        .add("SyncKey", simSyncKeyJson(syncKeyOf(*session)))
        .add("User", simUserJson(scenario_.self, session->skey))
        .add("ChatSet", chatSet)
        .add("SKey", session->skey)
        .add("ClientVersion", 637863457)
        .add("SystemTime", unixNow())
        .add("GrayScale", 1)
        .add("InviteStartCount", 40)
        .add("MPSubscribeMsgCount", 1)
        .add("MPSubscribeMsgList", std::move(subscriptions))
        .add("ClickReportInterval", 600000);
    return simJsonResponse(reply);
}

SimResponse SimWebService::headImage(const SimRequest& request) {
    Credentials presented;
    presented.skey = request.queryValue("skey");
    if (presented.skey && presented.skey->empty()) presented.skey.reset();
    presented.takeCookies(request);
    const std::string userName = request.queryValue("username").value_or("");
    char letter = '?';
    {
        Lock lock(mutex_);
        if (check(presented).second != CheckResult::valid) return simJpegResponse({});
        std::string name;
        if (userName == scenario_.self.userName) {
            name = scenario_.self.nickName;
        } else if (userName == "filehelper") {
            name = "F";
        } else if (const SimContact* contact = scenario_.find(userName)) {
            name = contact->nickName;
        } else {
            return simJpegResponse({});
        }
        const SimPinyin reading = simPinyin(name);
        if (!reading.initials.empty()) letter = reading.initials.front();
    }
    return simJpegResponse(simHeadImageJpeg(userName, letter));
}

SimResponse SimWebService::contactPage(const SimRequest& request) {
    Credentials presented;
    presented.skey = request.queryValue("skey");
    presented.takeCookies(request);
    Lock lock(mutex_);
    const auto [session, result] = check(presented);
    if (result != CheckResult::valid) return simJsonResponse(simJsonErrorReply(request.path, retSessionEnded));

    const std::int64_t seq = parseNumber(request.queryValue("seq").value_or("0")).value_or(-1);
    const std::size_t total = scenario_.contacts.size();
    std::size_t offset = total;  // an unknown Seq gives an empty last page
    if (seq == 0) {
        offset = 0;
    } else if (seq > session->contactSeqBase && seq - session->contactSeqBase < static_cast<std::int64_t>(total)) {
        offset = static_cast<std::size_t>(seq - session->contactSeqBase);
    }
    const std::size_t pageSize = std::max<std::size_t>(1, options_.contactPageSize);
    const std::size_t end = std::min(total, offset + pageSize);
    const SimContactView view{.skey = session->skey, .selfUin = session->uin};
    const std::span<const SimContact> page(scenario_.contacts.data() + offset, end - offset);
    return simJsonResponse(
        simContactPageJson(page, view, end < total ? session->contactSeqBase + static_cast<std::int64_t>(end) : 0));
}

SimResponse SimWebService::batchContacts(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    Lock lock(mutex_);
    const auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::checked));
    if (result != CheckResult::valid) return simJsonResponse(simJsonErrorReply(request.path, retSessionEnded));

    const auto groupFor = [this](std::string_view room) -> const SimContact* {
        for (const SimContact& contact : scenario_.contacts) {
            if (contact.kind == SimContactKind::groupChat &&
                (contact.userName == room || contact.encryChatRoomId == room)) {
                return &contact;
            }
        }
        return nullptr;
    };
    const SimContactView view{
        .skey = session->skey, .selfUin = session->uin, .withMembers = true, .people = &scenario_};
    SimJson list = SimJson::array();
    const JsonNode wanted = body["List"];
    // The service looks at no more than 50 items and still answers Ret 0.
    for (std::size_t i = 0; i < std::min<std::size_t>(wanted.size(), 50); ++i) {
        const std::string userName = simJsonUnquote(wanted.at(i)["UserName"].rawUtf8());
        const std::string room = simJsonUnquote(wanted.at(i)["EncryChatRoomId"].rawUtf8());
        if (userName.starts_with("@@")) {
            if (const SimContact* group = groupFor(userName)) list.push(simContactJson(*group, view));
            continue;
        }
        const SimContact* person = scenario_.find(userName);
        if (person == nullptr || person->kind == SimContactKind::groupChat) continue;
        if (room.empty()) {
            // Without a chat only the user's own contacts can be looked up.
            if (person->kind != SimContactKind::stranger) list.push(simContactJson(*person, view));
            continue;
        }
        const SimContact* group = groupFor(room);
        if (group == nullptr) continue;
        const bool member = std::any_of(group->members.begin(), group->members.end(),
                                        [&](const SimGroupMember& m) { return m.userName == userName; });
        if (member) list.push(simMemberDetailsJson(*person, session->skey, group->encryChatRoomId));
    }

    SimJson reply = SimJson::object();
    reply.add("BaseResponse", simBaseResponse(0))
        .add("Count", static_cast<std::int64_t>(list.size()))
        .add("ContactList", std::move(list));
    return simJsonResponse(reply);
}

// --- the sync loop ----------------------------------------------------------------

SimChatMessage SimWebService::makeMessage(std::string from, std::string to, int type, std::string content) {
    SimChatMessage message;
    // Below 9.2e18, so NewMsgId fits the 64-bit number it is written as.
    message.msgId = std::to_string(1 + random_() % 8) + randomDigits(18);
    message.newMsgId = parseNumber(message.msgId).value_or(0);
    message.fromUserName = std::move(from);
    message.toUserName = std::move(to);
    message.msgType = type;
    message.content = std::move(content);
    message.status = type == 10000 ? 4 : 3;
    message.createTime = unixNow();
    return message;
}

void SimWebService::deliver(Session& session, SimChatMessage message) {
    session.messages.push_back(std::move(message));
    changed_.notify_all();
}

void SimWebService::sendNotice(Session& session, std::string from, std::string content) {
    const auto now = Clock::now();
    session.notYetDue.emplace(now + options_.noticeDelay,
                              makeMessage(std::move(from), scenario_.self.userName, 10000, std::move(content)));
    releaseDueNotices(session, now);
}

void SimWebService::releaseDueNotices(Session& session, Clock::time_point now) {
    const auto due = session.notYetDue.upper_bound(now);
    for (auto it = session.notYetDue.begin(); it != due; ++it) deliver(session, std::move(it->second));
    session.notYetDue.erase(session.notYetDue.begin(), due);
}

void SimWebService::chatIfDue(Session& session, Clock::time_point now) {
    if (!options_.friendChatEvery || !session.alive || now - session.lastChat < *options_.friendChatEvery) return;
    session.lastChat = now;
    const auto friends = scenario_.friendsWith(SimFriendship::mutual);
    if (friends.empty()) return;
    const SimContact& sender = *friends[random_() % friends.size()];
    deliver(session, makeMessage(sender.userName, scenario_.self.userName, 1, chatTexts[random_() % chatTexts.size()]));
}

SimResponse SimWebService::syncCheck(const SimRequest& request, const SimControl& control) {
    Credentials presented;
    presented.skey = request.queryValue("skey");
    presented.sid = request.queryValue("sid");
    presented.uin = request.queryValue("uin");
    presented.takeCookies(request);
    // "1_651250230|2_651250281|...": key 1 says how far the client has read.
    std::optional<std::int64_t> readUpTo;
    const std::string syncKey = request.queryValue("synckey").value_or("");
    for (const auto pair : splitText(syncKey, "|")) {
        if (pair.starts_with("1_")) readUpTo = parseNumber(pair.substr(2));
    }

    Lock lock(mutex_);
    const auto [session, result] = check(presented);
    if (result != CheckResult::valid) return simJavaScriptResponse(simSyncCheckReply("1101", "0"));
    std::size_t cursor = session->issuedCursor;
    if (readUpTo && *readUpTo >= session->keyBase1 &&
        *readUpTo - session->keyBase1 <= static_cast<std::int64_t>(session->messages.size())) {
        cursor = static_cast<std::size_t>(*readUpTo - session->keyBase1);
    }
    Session& live = *session;
    const auto news = [&] {
        // Polled every slice of the wait, so a notice that comes due wakes the hold.
        releaseDueNotices(live, Clock::now());
        chatIfDue(live, Clock::now());
        return !live.alive || live.messages.size() > cursor;
    };
    if (!news()) waitUntil(lock, Clock::now() + options_.syncCheckHold, control, news);
    if (!live.alive) return simJavaScriptResponse(simSyncCheckReply("1101", "0"));
    return simJavaScriptResponse(simSyncCheckReply("0", live.messages.size() > cursor ? "2" : "0"));
}

SimResponse SimWebService::sync(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    // The query's sid and skey must agree with the body's.
    const auto querySid = request.queryValue("sid");
    const auto querySkey = request.queryValue("skey");
    Lock lock(mutex_);
    auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::ignored));
    if (result == CheckResult::valid &&
        ((querySid && *querySid != session->sid) || (querySkey && *querySkey != session->skey))) {
        result = CheckResult::unknown;
    }
    if (result != CheckResult::valid) return simJsonResponse(simJsonErrorReply(request.path, retSessionEnded));

    releaseDueNotices(*session, Clock::now());
    std::size_t cursor = session->issuedCursor;
    const JsonNode keys = body["SyncKey.List"];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys.at(i)["Key"].rawUtf8() != "1") continue;
        const auto value = parseNumber(keys.at(i)["Val"].rawUtf8());
        if (value && *value >= session->keyBase1 &&
            *value - session->keyBase1 <= static_cast<std::int64_t>(session->messages.size())) {
            cursor = static_cast<std::size_t>(*value - session->keyBase1);
        }
    }
    SimJson added = SimJson::array();
    for (std::size_t i = cursor; i < session->messages.size(); ++i) added.push(simMessageJson(session->messages[i]));
    session->issuedCursor = session->messages.size();
    session->rounds += 1;
    session->key1000 = std::max(unixNow(), session->key1000 + 1);
    const SimSyncKey key = syncKeyOf(*session);
    SimSyncKey checkKey = key;
    checkKey.insert(checkKey.begin() + 3, {11, key[2].second});
    checkKey.insert(checkKey.begin() + 4, {201, session->key1000});
    checkKey.emplace_back(1001, session->key1000 - 300);

    return simJsonResponse(simSyncReply(0, std::move(added), key, checkKey));
}

// --- sending and remarks ---------------------------------------------------------

SimResponse SimWebService::sendMessage(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    const auto errorReply = [&](int ret) { return simJsonResponse(simJsonErrorReply(request.path, ret)); };
    // A text with an unescaped quote breaks the body; the service cannot even read who sent it.
    if (!body.valid()) return errorReply(retBadRequest);
    Lock lock(mutex_);
    const auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::checked));
    if (result != CheckResult::valid) return errorReply(retSessionEnded);

    const std::string type = std::string(body["Msg.Type"].rawUtf8());
    const std::string from = bodyText(body, "Msg.FromUserName").value_or("");
    const std::string to = bodyText(body, "Msg.ToUserName").value_or("");
    if (type != "1" || from != scenario_.self.userName) return errorReply(retBadRequest);
    const SimContact* recipient = scenario_.find(to);
    if (recipient == nullptr && to != "filehelper") return errorReply(retNoSuchContact);

    const std::string localId = bodyText(body, "Msg.LocalID").value_or("");
    // A text over the limit goes nowhere: the recipient gets nothing, so no zombie notice comes either.
    if (options_.sendLimit && !sendWindow_.admit(*options_.sendLimit, Clock::now())) {
        if (options_.sendLimit->refusal == SimSendLimit::Refusal::ret1205) return errorReply(retTooFrequent);
        sendNotice(*session, to, std::string(tooFrequentNotice));
    } else {
        sentTexts_.push_back(
            {to, bodyText(body, "Msg.Content").value_or(""), localId, bodyText(body, "Msg.ClientMsgId").value_or("")});
        if (recipient != nullptr) {
            if (auto notice = zombieNotice(*recipient)) sendNotice(*session, to, std::move(*notice));
        }
    }

    SimJson reply = SimJson::object();
    reply.add("BaseResponse", simBaseResponse(0))
        .add("MsgID", std::to_string(1 + random_() % 8) + randomDigits(18))
        .add("LocalID", localId);
    return simJsonResponse(reply);
}

SimResponse SimWebService::opLog(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    const auto retReply = [](int ret) {
        SimJson reply = SimJson::object();
        reply.add("BaseResponse", simBaseResponse(ret));
        return simJsonResponse(reply);
    };
    if (!body.valid()) return retReply(retBadRequest);
    Lock lock(mutex_);
    if (check(Credentials::fromBody(request, body, Credentials::PassTicket::checked)).second != CheckResult::valid)
        return retReply(retSessionEnded);

    if (body["CmdId"].rawUtf8() != "2") return retReply(retBadRequest);
    const auto remark = bodyText(body, "RemarkName");
    SimContact* contact = scenario_.find(bodyText(body, "UserName").value_or(""));
    if (!remark || contact == nullptr || contact->kind == SimContactKind::stranger) return retReply(retNoSuchContact);
    contact->remarkName = *remark;
    return retReply(0);
}

// --- the phone and the onlookers -------------------------------------------------

void SimWebService::endSession() {
    std::lock_guard lock(mutex_);
    for (auto& session : sessions_) session->alive = false;
    changed_.notify_all();
}

void SimWebService::receiveText(std::string_view fromUserName, std::string_view content) {
    std::lock_guard lock(mutex_);
    if (Session* session = liveSession()) {
        deliver(*session, makeMessage(std::string(fromUserName), scenario_.self.userName, 1, std::string(content)));
    }
}

std::string SimWebService::currentUuid() const {
    std::lock_guard lock(mutex_);
    return newestUuid_;
}

SimLoginStage SimWebService::loginStage() const {
    std::lock_guard lock(mutex_);
    const auto found = codes_.find(newestUuid_);
    if (found == codes_.end()) return SimLoginStage::none;
    const LoginCode& code = *found->second;
    if (code.confirmed) return SimLoginStage::confirmed;
    if (code.expired || Clock::now() - code.created > options_.qrCodeLifetime) return SimLoginStage::expired;
    return code.scanned ? SimLoginStage::scanned : SimLoginStage::waiting;
}

std::optional<SimSessionInfo> SimWebService::session() const {
    std::lock_guard lock(mutex_);
    if (sessions_.empty()) return std::nullopt;
    const Session& newest = *sessions_.back();
    return SimSessionInfo{newest.uin,        newest.sid,        newest.skey,
                          newest.passTicket, newest.dataTicket, scenario_.self.userName,
                          newest.alive};
}

std::optional<std::string> SimWebService::remarkOf(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    const SimContact* contact = scenario_.find(userName);
    if (contact == nullptr) return std::nullopt;
    return contact->remarkName;
}

std::size_t SimWebService::messagesReceivedBy(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count(sentTexts_, userName, &SimSentText::toUserName));
}

std::vector<SimSentText> SimWebService::sentTexts() const {
    std::lock_guard lock(mutex_);
    return sentTexts_;
}

std::size_t SimWebService::pendingMessageCount() const {
    std::lock_guard lock(mutex_);
    if (sessions_.empty() || !sessions_.back()->alive) return 0;
    const Session& live = *sessions_.back();
    const auto due = live.notYetDue.upper_bound(Clock::now());
    return live.messages.size() - live.issuedCursor +
           static_cast<std::size_t>(std::distance(live.notYetDue.begin(), due));
}

SimScenario SimWebService::scenario() const {
    std::lock_guard lock(mutex_);
    return scenario_;
}

std::string SimWebService::randomText(std::string_view alphabet, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random_() % alphabet.size()];
    return text;
}

std::string SimWebService::randomDigits(std::size_t length) { return randomText("0123456789", length); }

}  // namespace velmo
