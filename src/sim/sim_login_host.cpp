// The login host of the simulated service (jslogin, the QR picture, the login
// poll), the phone's part in a login, and the login page on the web host that
// turns a confirmed code into a session.
#include <algorithm>

#include "sim/sim_pictures.h"
#include "sim/sim_pinyin.h"
#include "sim/sim_web_service_parts.h"

namespace velmo {

using namespace std::chrono_literals;
using namespace simweb;

SimResponse SimWebService::jsLogin(const SimRequest& request) {
    // A missing or wrong appid is answered before the lock is taken, in the same JavaScript form
    // as a success.
    if (request.queryValue("appid").value_or("") != options_.appId) {
        return simJavaScriptResponse(simJsLoginError(400, "invalid appid"));
    }
    Lock lock(mutex_);
    const auto now = Clock::now();
    // Codes nobody can use any more are forgotten; held polls keep theirs alive.
    std::erase_if(codes_, [&](const auto& entry) { return now - entry.second->created > 2 * options_.qrCodeLifetime; });
    auto code = std::make_shared<LoginCode>();
    // Ten URL-safe characters plus "==" are drawn again until no stored code has that id.
    do {
        code->uuid = randomText(urlSafeAlphabet, 10) + "==";
    } while (codes_.contains(code->uuid));
    code->created = now;
    // The desktop flavour is remembered here and checked later by newLoginPage, together with the
    // client's headers.
    code->askedTheDesktopWay =
        request.queryValue("redirect_uri").value_or("").find("mod=desktop") != std::string::npos;
    // scanQrCode and confirmLogin act only on this code, so a second jslogin moves the phone's
    // part to the newer code.
    newestUuid_ = code->uuid;
    codes_[code->uuid] = code;
    return simJavaScriptResponse(simJsLoginReply(code->uuid));
}

SimResponse SimWebService::qrCodePicture(const SimRequest& request) {
    const std::string uuid = request.path.substr(qrCodePrefix.size());
    // With automatic confirmation, fetching the picture stands in for the phone. The first fetch
    // of a live code scans it and schedules confirmation, and later fetches neither rescan nor
    // push that time back. updateCode runs first, so an expired code is never scanned.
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
        // The account's names are copied under the lock because the head picture is drawn after it
        // is released.
        selfUserName = scenario_.self.userName;
        selfNickName = scenario_.self.nickName;
        const auto found = codes_.find(uuid);
        if (found != codes_.end()) {
            const std::shared_ptr<LoginCode> code = found->second;
            // A poll has news when the code expired, was confirmed, or was scanned without that
            // scan having been answered yet; each check runs updateCode first, so expiry and a
            // scheduled confirmation are noticed while waiting.
            const auto news = [&] {
                updateCode(*code, Clock::now());
                return code->expired || code->confirmed || (code->scanned && !code->scanReported);
            };
            // Only a poll with nothing to say yet waits, for at most loginPollHold; if the hold
            // runs out without news it answers waiting.
            if (!news()) waitUntil(lock, Clock::now() + options_.loginPollHold, control, news);
            // updateCode never expires a confirmed code, so at most one of expired and confirmed
            // holds; an expired code answers like an unknown id.
            if (code->expired) {
                answer = Answer::unknown;
            } else if (code->confirmed) {
                answer = Answer::confirmed;
                // The scan value is the unix second of the first scan, as stored in scanTime.
                redirect = "https://" + options_.webHost + std::string(cgi) +
                           "webwxnewloginpage?ticket=" + code->ticket + "&uuid=" + code->uuid +
                           "&lang=zh_CN&scan=" + std::to_string(code->scanTime);
            } else if (code->scanned && !code->scanReported) {
                // The scan is reported once; later polls answer waiting until confirmation or
                // expiry.
                code->scanReported = true;
                answer = Answer::scanned;
            } else {
                answer = Answer::waiting;
            }
        }
    }
    // Replies are built after mutex_ is released, so drawing the head picture happens without it
    // held.
    switch (answer) {
        case Answer::unknown: return simJavaScriptResponse(simLoginCodeReply(400));
        case Answer::waiting: return simJavaScriptResponse(simLoginWaitingReply());
        case Answer::scanned: {
            const SimPinyin self = simPinyin(selfNickName);
            // The picture's letter is the first pinyin initial of the nickname, or '?' when there
            // is none; its colour comes from the user name.
            const char letter = self.initials.empty() ? '?' : self.initials.front();
            return simJavaScriptResponse(simLoginScannedReply(simHeadImageJpeg(selfUserName, letter)));
        }
        case Answer::confirmed: break;
    }
    return simJavaScriptResponse(simLoginConfirmedReply(redirect));
}

SimWebService::LoginCode* SimWebService::newestCode() {
    // nullptr when no code has been issued yet or the newest one has been purged.
    const auto found = codes_.find(newestUuid_);
    return found == codes_.end() ? nullptr : found->second.get();
}

void SimWebService::updateCode(LoginCode& code, Clock::time_point now) {
    // Expiry is checked before scheduled confirmation, so a confirmAt that is only reached after
    // the lifetime has passed never confirms; confirmed codes never expire.
    if (!code.confirmed && !code.expired && now - code.created > options_.qrCodeLifetime) {
        code.expired = true;
        // Waiting polls are woken so they can answer at once.
        changed_.notify_all();
    }
    if (code.confirmAt && !code.confirmed && !code.expired && now >= *code.confirmAt) confirmLocked(code);
}

bool SimWebService::scanLocked(LoginCode& code) {
    // Returns false only for an expired code; a repeated scan keeps the first scanTime and
    // notifies no one. Its callers hold mutex_.
    if (code.expired) return false;
    if (!code.scanned) {
        code.scanned = true;
        code.scanTime = unixNow();
        changed_.notify_all();
    }
    return true;
}

void SimWebService::confirmLocked(LoginCode& code) {
    // Confirming also scans when needed, so confirmLogin works without a prior scanQrCode; an
    // already confirmed code keeps its first ticket.
    if (code.confirmed || !scanLocked(code)) return;
    // The ticket is "A", 23 URL-safe characters and "@qrticket_0", and newLoginPage accepts only
    // this exact text back.
    code.ticket = "A" + randomText(urlSafeAlphabet, 23) + "@qrticket_0";
    code.confirmed = true;
    changed_.notify_all();
}

bool SimWebService::scanQrCode() {
    // Unlike the Locked helpers, this entry point takes mutex_ itself; it returns false when there
    // is no code or the code has expired.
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
    // Also returns true when the code was already confirmed.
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
    // Unknown id, unconfirmed code, reused ticket and wrong ticket all get the same refusal.
    if (found == codes_.end() || !found->second->confirmed || found->second->ticketUsed ||
        found->second->ticket != ticket) {
        return simPlainResponse(simLoginPageError(
            retLoginRefused,
            "当前登录环境异常。为了你的帐号安全，暂时不能登录web微信。你可以通过手机客户端或者windows微信登录。"));
    }
    // The desktop way needs all three conditions: a jslogin whose redirect held mod=desktop, plus
    // non-empty client-version and extspam headers on this request.
    const bool desktopWay = found->second->askedTheDesktopWay && !request.header("client-version").empty() &&
                            !request.header("extspam").empty();
    if (options_.refusePlainWebLogin && !desktopWay) {
        return simPlainResponse(simLoginPageError(
            retLoginRefused,
            "为了你的帐号安全，此微信号不能登录网页微信。你可以使用Windows微信或Mac微信在电脑端登录。"));
    }
    // Asked again, such a page is as empty again.
    if (options_.loginPageWithoutSession) return simTextResponse(301, "");
    // The ticket is spent only after every refusal and the empty page are past, so a refused
    // request leaves it usable.
    found->second->ticketUsed = true;

    // One web session per account: a new login ends the old one.
    for (auto& old : sessions_) {
        // Only sessions still alive are marked as taken over; sessions that ended earlier keep
        // their recorded cause.
        if (old->alive) old->endedBy = SimSessionEnd::takenOver;
        old->alive = false;
    }
    // Messages are the account's: what the last session never fetched (notices among them, due or not)
    // comes to the next one, from and to whatever UserNames the login hands out.
    std::vector<SimChatMessage> unfetched;
    std::multimap<Clock::time_point, SimChatMessage> unfetchedNotYetDue;
    // Only the newest session is drained here.
    if (!sessions_.empty()) {
        Session& last = *sessions_.back();
        for (std::size_t i = last.issuedCursor; i < last.messages.size(); ++i) {
            // Type 51 messages are left out, so the old status notice does not reach the new
            // session; a fresh one is made below when statusNotifyAfterLogin is set.
            if (last.messages[i].msgType != 51) unfetched.push_back(std::move(last.messages[i]));
        }
        unfetchedNotYetDue = std::move(last.notYetDue);
        // The old session keeps only what it already issued, so no message moves twice.
        last.messages.resize(last.issuedCursor);
        last.notYetDue.clear();
    }
    const auto firstNames = [this](SimChatMessage& message) {
        message.fromUserName = firstNameOf(message.fromUserName);
        message.toUserName = firstNameOf(message.toUserName);
    };
    const auto currentNames = [this](SimChatMessage& message) {
        message.fromUserName = currentNameOf(message.fromUserName);
        message.toUserName = currentNameOf(message.toUserName);
    };
    // Names are first mapped back to the ones first handed out, then to the current ones after any
    // renaming, so a message keeps pointing at the same contacts across new UserNames.
    for (SimChatMessage& message : unfetched) firstNames(message);
    for (auto& [due, message] : unfetchedNotYetDue) firstNames(message);
    // A first login keeps the scenario's names; only later logins rename, and only when the option
    // asks.
    if (options_.newUserNamesEachLogin && !sessions_.empty()) giveNewUserNames();
    for (SimChatMessage& message : unfetched) currentNames(message);
    for (auto& [due, message] : unfetchedNotYetDue) currentNames(message);
    auto session = std::make_unique<Session>();
    session->messages = std::move(unfetched);
    session->notYetDue = std::move(unfetchedNotYetDue);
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
    // keyBase1 lies in 600000000..699999999 and the other two keep fixed offsets: a draw of 12345
    // gives 600012345, 600012556 and 600012449.
    session->keyBase1 = 600000000 + static_cast<std::int64_t>(random_() % 100000000);
    session->keyBase2 = session->keyBase1 + 211;
    session->keyBase3 = session->keyBase1 + 104;
    session->key1000 = session->loadTime;
    session->contactSeqBase = 100000000 + static_cast<std::int64_t>(random_() % 800000000);
    session->lastChat = Clock::now();
    // live stays valid after the move because the vector holds the Session through its unique_ptr.
    Session& live = *session;
    sessions_.push_back(std::move(session));
    changed_.notify_all();

    if (options_.statusNotifyAfterLogin) {
        // The notice lists filehelper and then every group chat's UserName, comma-separated, as in
        // "filehelper,g1,g2".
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
        // It goes to the new session after that session has joined sessions_, with status code 4
        // and the same list in its own fields.
        deliver(live, std::move(notice));
    }

    const SimLoginPageValues values{live.skey, live.sid, live.uin, live.passTicket};
    SimResponse response = simPlainResponse(simLoginPageXml(values));
    // The XML body is kept when the status becomes 301.
    if (options_.newLoginPageAs301) {
        response.status = 301;
        response.reason = "Moved Permanently";
    }
    const std::string domain = "Domain=" + options_.webHost;
    const auto dot = options_.webHost.find('.');
    // The data ticket cookie goes to the parent domain: host "a.b.c" gives "Domain=.b.c", and a
    // host without a dot is used whole.
    const std::string parentDomain =
        "Domain=" + (dot == std::string::npos ? options_.webHost : options_.webHost.substr(dot));
    // Session cookies expire 43200 seconds after loadTime; the uvid and auth ticket expire
    // 31536000 seconds (365 days) after it.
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

}  // namespace velmo
