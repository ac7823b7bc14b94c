/*
 * Simulates the web chat service over HTTP. handle() takes any failure queued for the path,
 * route() sends the request by host and path to one endpoint, and the failure may then alter the
 * reply. Each endpoint matches the presented credentials against sessions_, newest first and under
 * mutex_, then reads or changes the scenario and the session. Messages reach Session::messages
 * through deliver(); synccheck holds until a message lies past the client's cursor, and webwxsync
 * hands out everything past it and advances the sync keys. The test-facing methods take the same
 * mutex, and changed_ wakes any hold that is waiting.
 */
#include "sim/sim_web_service.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "text/json_reader.h"
#include "text/text_ops.h"
#include "sim/sim_json_writer.h"
#include "sim/sim_pictures.h"
#include "sim/sim_pinyin.h"
#include "sim/sim_user_names.h"
#include "sim/sim_web_service_parts.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using namespace simweb;

// The system notices as the service words them; it sends the link HTML-escaped.
constexpr std::string_view deletedNotice =
    "开启了朋友验证，你还不是他（她）朋友。请先发送朋友验证请求，对方验证通过后，才能聊天。"
    "&lt;a href=\"weixin://findfriend/verifycontact\"&gt;发送朋友验证&lt;/a&gt;";
constexpr std::string_view blockedNotice = "消息已发出，但被对方拒收了。";
constexpr std::string_view tooFrequentNotice = "发送消息过于频繁，请稍后再试。";
// A phone set to English gets them in English.
constexpr std::string_view deletedNoticeInEnglish =
    " has enabled Friend Confirmation. You aren't his/her friend. Please send a "
    "&lt;a href=\"weixin://findfriend/verifycontact\"&gt;friend request&lt;/a&gt; first.";
constexpr std::string_view blockedNoticeInEnglish = "The message is successfully sent but rejected by the receiver.";

constexpr std::array chatTexts{"在吗？",
                               "周末一起吃饭吧",
                               "[微笑]",
                               "收到，谢谢！",
                               "哈哈哈哈",
                               "明天几点到？",
                               "好的<span class=\"emoji emoji1f44d\"></span>"};

// The notice a text to `recipient` brings; nullopt for someone who still has the user as a friend.
std::optional<std::string> zombieNotice(const SimContact& recipient, bool inEnglish) {
    // A stranger always brings the deleted notice, and a person brings it only when their
    // friendship is deletedUser; that notice begins with the recipient's nickname.
    if (recipient.kind == SimContactKind::stranger ||
        (recipient.kind == SimContactKind::person && recipient.friendship == SimFriendship::deletedUser)) {
        return recipient.nickName + std::string(inEnglish ? deletedNoticeInEnglish : deletedNotice);
    }
    // The blocked notice carries no name; group chats and official accounts never bring a notice.
    if (recipient.kind == SimContactKind::person && recipient.friendship == SimFriendship::blockedUser) {
        return std::string(inEnglish ? blockedNoticeInEnglish : blockedNotice);
    }
    return std::nullopt;
}

}  // namespace

// Options for a lively demonstration: the phone confirms the login by itself after 3 s, a mutual
// friend writes every 40 s, and each notice comes 150 ms after its text.
SimServiceOptions SimServiceOptions::demo() {
    SimServiceOptions options;
    options.autoConfirmAfter = 3000ms;
    options.statusNotifyAfterLogin = true;
    options.friendChatEvery = 40000ms;
    options.noticeDelay = 150ms;  // a notice comes a moment after the text, as on the service
    options.fatesChangeBetweenRuns = true;
    // Today's service: many accounts only get in the desktop way, and every login renames everyone.
    options.refusePlainWebLogin = true;
    options.newUserNamesEachLogin = true;
    return options;
}

// random_ reads options_.seed after options_ has been moved in, so this depends on options_ being
// initialized first; one seed gives the same ids, texts and fate changes on every run.
SimWebService::SimWebService(SimScenario scenario, SimServiceOptions options)
    : options_(std::move(options)), scenario_(std::move(scenario)), random_(options_.seed) {}

SimWebService::~SimWebService() = default;

// The handler captures this, so the service must outlive the server's use of it.
SimServer::Handler SimWebService::handler() {
    return [this](const SimRequest& request, const SimControl& control) { return handle(request, control); };
}

// The push host is the web host with "webpush." in front, e.g. "wx.test" gives "webpush.wx.test".
std::string SimWebService::pushHost() const { return "webpush." + options_.webHost; }

std::vector<std::string> SimWebService::hostNames() const { return {options_.loginHost, options_.webHost, pushHost()}; }

// --- dispatch -------------------------------------------------------------

SimResponse SimWebService::handle(const SimRequest& request, const SimControl& control) {
    // A failure is taken before routing, so the first request to a covered path uses it up even
    // when that request would be a 404.
    const std::optional<SimFailure> failure = takeFailure(request.path);
    if (failure) {
        // When the failure brings its own reply, no endpoint runs and no session state changes.
        if (auto standIn = simStandInReply(request, *failure)) return std::move(*standIn);
    }
    // Otherwise the endpoint answers the request as the failure rewrites it, and the failure may
    // then damage that response.
    SimResponse response = failure ? route(simRequestAnswered(request, *failure), control) : route(request, control);
    if (failure) simDamageReply(request, *failure, response);
    return response;
}

SimResponse SimWebService::route(const SimRequest& request, const SimControl& control) {
    const std::string_view path = request.path;
    // The request's host is compared to the lowercased configured names, so a request host with
    // capitals matches none of them and falls to the 404.
    if (request.host == toLowerAscii(options_.loginHost)) {
        if (path == "/jslogin") return jsLogin(request);
        if (path.starts_with(qrCodePrefix)) return qrCodePicture(request);
        if (path == std::string(cgi) + "login") return loginPoll(request, control);
    } else if (request.host == toLowerAscii(pushHost())) {
        if (path == std::string(cgi) + "synccheck") return syncCheck(request, control);
    } else if (request.host == toLowerAscii(options_.webHost) && path.starts_with(cgi)) {
        // The endpoint name is whatever follows the cgi prefix; unknown names fall through to the
        // 404 page.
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

// Keys are paths, and a key ending in '/' covers every path below it. The first matching key in
// failures_'s iteration order whose queue is not empty gives one failure, so an exact key and a
// prefix key can both match.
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
    // Even with times zero or less the path gets an entry, but its queue stays empty and never
    // matches.
    auto& queue = failures_[std::string(path)];
    for (int i = 0; i < times; ++i) queue.push_back(failure);
}

SimWebService::Session* SimWebService::liveSession() {
    // Only the newest session can be live; an older session counts for nothing here even when its
    // alive flag is still set.
    if (sessions_.empty() || !sessions_.back()->alive) return nullptr;
    return sessions_.back().get();
}

std::pair<SimWebService::Session*, SimWebService::CheckResult> SimWebService::check(const Credentials& presented) {
    // Without a sid, an skey or a sid cookie no session is looked for at all.
    if (!presented.sid && !presented.skey && !presented.cookieSid) return {nullptr, CheckResult::unknown};
    const auto matches = [&](const Session& session) {
        const auto same = [](const std::optional<std::string>& given, const std::string& expected) {
            // A credential that was not presented matches anything; every presented one must equal
            // the session's.
            return !given || *given == expected;
        };
        return same(presented.uin, session.uin) && same(presented.sid, session.sid) &&
               same(presented.skey, session.skey) && same(presented.cookieUin, session.uin) &&
               same(presented.cookieSid, session.sid) && same(presented.passTicket, percentDecode(session.passTicket));
    };
    // Newest first, so credentials that fit both an old and a new session find the new one, and
    // credentials that fit only an ended session report ended.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (matches(**it)) return {it->get(), (*it)->alive ? CheckResult::valid : CheckResult::ended};
    }
    return {nullptr, CheckResult::unknown};
}

int SimWebService::endRet(const Session* session, CheckResult result, int unknown) {
    // Credentials that fit an ended session get the reason that session ended with as their Ret;
    // anything else gets the fallback passed in.
    if (session != nullptr && (result == CheckResult::ended || !session->alive)) return static_cast<int>(session->endedBy);
    return unknown;
}

SimSyncKey SimWebService::syncKeyOf(const Session& session) const {
    // Key 1 is keyBase1 plus the number of messages issued, so a client's key 1 minus keyBase1
    // says how far it has read; e.g. keyBase1 1000 with five issued gives 1005. Keys 2 and 3 move
    // on once per sync round.
    return {{1, session.keyBase1 + static_cast<std::int64_t>(session.issuedCursor)},
            {2, session.keyBase2 + session.rounds},
            {3, session.keyBase3 + session.rounds},
            {1000, session.key1000}};
}

SimResponse SimWebService::init(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    Lock lock(mutex_);
    // webwxinit does not compare the pass ticket, unlike batchgetcontact, sendmsg and oplog.
    const auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::ignored));
    if (result != CheckResult::valid) {
        return simJsonResponse(
            simJsonErrorReply(request.path, endRet(session, result, retUnknownSession)));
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
        // Groups and people are counted separately, so at most three of each are taken in scenario
        // order; other kinds pick a counter but are skipped by the kind test.
        std::size_t& taken = contact.kind == SimContactKind::groupChat ? groups : friends;
        if ((contact.kind != SimContactKind::groupChat && contact.kind != SimContactKind::person) || taken >= 3)
            continue;
        ++taken;
        chats.push(simContactJson(contact, view));
        // ChatSet ends every name with a comma, e.g. "filehelper,@@ab,@cd,".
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
    // The single subscription names the first official account, or has empty names when the
    // scenario has none.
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
    // An empty skey is dropped, so the cookies alone can sign the request; it then matches only
    // when a sid cookie is present.
    if (presented.skey && presented.skey->empty()) presented.skey.reset();
    presented.takeCookies(request);
    const std::string userName = request.queryValue("username").value_or("");
    char letter = '?';
    {
        Lock lock(mutex_);
        // Bad credentials and unknown names get an empty JPEG with no error.
        if (check(presented).second != CheckResult::valid) return simJpegResponse({});
        std::string name;
        if (userName == scenario_.self.userName) {
            name = scenario_.self.nickName;
        } else if (userName == "filehelper") {
            // The file helper's picture is drawn from the letter 'F'.
            name = "F";
        } else if (const SimContact* contact = scenario_.find(userName)) {
            name = contact->nickName;
        } else {
            return simJpegResponse({});
        }
        const SimPinyin reading = simPinyin(name);
        // The letter stays '?' when the name yields no initials; the picture is drawn after the
        // lock is released.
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
    if (result != CheckResult::valid) return simJsonResponse(simJsonErrorReply(request.path, endRet(session, result)));

    // A missing seq counts as 0; one that does not parse becomes -1 and gets the empty last page.
    const std::int64_t seq = parseNumber(request.queryValue("seq").value_or("0")).value_or(-1);
    const std::size_t total = scenario_.contacts.size();
    std::size_t offset = total;  // an unknown Seq gives an empty last page
    if (seq == 0) {
        offset = 0;
    } else if (seq > session->contactSeqBase && seq - session->contactSeqBase < static_cast<std::int64_t>(total)) {
        offset = static_cast<std::size_t>(seq - session->contactSeqBase);
    }
    // A page size of zero is taken as 1, so paging still moves on.
    const std::size_t pageSize = std::max<std::size_t>(1, options_.contactPageSize);
    const std::size_t end = std::min(total, offset + pageSize);
    const SimContactView view{.skey = session->skey, .selfUin = session->uin};
    // When offset equals total the span is empty, and the reply still has Ret 0 and Seq 0.
    const std::span<const SimContact> page(scenario_.contacts.data() + offset, end - offset);
    return simJsonResponse(
        simContactPageJson(page, view, end < total ? session->contactSeqBase + static_cast<std::int64_t>(end) : 0));
}

SimResponse SimWebService::batchContacts(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    Lock lock(mutex_);
    const auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::checked));
    if (result != CheckResult::valid) return simJsonResponse(simJsonErrorReply(request.path, endRet(session, result)));

    // A group is found by its UserName or by its EncryChatRoomId.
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
        // A "@@" name is only looked up as a group, which is listed with its members; an unknown
        // group is dropped with no error.
        if (userName.starts_with("@@")) {
            if (const SimContact* group = groupFor(userName)) list.push(simContactJson(*group, view));
            continue;
        }
        const SimContact* person = scenario_.find(userName);
        // Unknown names, and group chats asked for by a single-'@' name, are skipped.
        if (person == nullptr || person->kind == SimContactKind::groupChat) continue;
        if (room.empty()) {
            // Without a chat only the user's own contacts can be looked up.
            if (person->kind != SimContactKind::stranger) list.push(simContactJson(*person, view));
            continue;
        }
        // With a chat given, the person is listed only as a member of that chat, in the member
        // details form, and this holds for strangers too.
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
    // System notices (type 10000) get status 4, every other type 3.
    message.status = type == 10000 ? 4 : 3;
    message.createTime = unixNow();
    return message;
}

void SimWebService::deliver(Session& session, SimChatMessage message) {
    // The caller holds mutex_; every hold waiting on changed_ is woken to look at the new message.
    session.messages.push_back(std::move(message));
    changed_.notify_all();
}

void SimWebService::sendNotice(Session& session, std::string from, std::string content) {
    const auto now = Clock::now();
    // The notice waits in notYetDue under its due time, noticeDelay from now; with a zero delay
    // the call below delivers it at once.
    session.notYetDue.emplace(now + options_.noticeDelay,
                              makeMessage(std::move(from), scenario_.self.userName, 10000, std::move(content)));
    releaseDueNotices(session, now);
}

void SimWebService::releaseDueNotices(Session& session, Clock::time_point now) {
    // upper_bound takes every notice due at or before now; they are delivered in the map's order
    // and then erased.
    const auto due = session.notYetDue.upper_bound(now);
    for (auto it = session.notYetDue.begin(); it != due; ++it) deliver(session, std::move(it->second));
    session.notYetDue.erase(session.notYetDue.begin(), due);
}

void SimWebService::chatIfDue(Session& session, Clock::time_point now) {
    // Nothing happens when the option is unset, the session has ended, or a full interval has not
    // passed since the last chat.
    if (!options_.friendChatEvery || !session.alive || now - session.lastChat < *options_.friendChatEvery) return;
    // lastChat is reset even when there is no mutual friend, so the next try waits a whole
    // interval.
    session.lastChat = now;
    const auto friends = scenario_.friendsWith(SimFriendship::mutual);
    if (friends.empty()) return;
    const SimContact& sender = *friends[random_() % friends.size()];
    // A random mutual friend sends a random one of chatTexts to the user.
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
        // The last "1_" pair wins; one whose number does not parse leaves readUpTo empty.
        if (pair.starts_with("1_")) readUpTo = parseNumber(pair.substr(2));
    }

    Lock lock(mutex_);
    const auto [session, result] = check(presented);
    if (result != CheckResult::valid) {
        return simJavaScriptResponse(simSyncCheckReply(std::to_string(endRet(session, result)), "0"));
    }
    std::size_t cursor = session->issuedCursor;
    // The client's key 1 is used only when it lies between keyBase1 and keyBase1 plus the message
    // count; otherwise the cursor stays where the last sync left it. E.g. keyBase1 1000 with seven
    // messages: 1004 gives cursor 4, 1009 is ignored.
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
    // The hold only starts when nothing is new yet, and lasts at most syncCheckHold.
    if (!news()) waitUntil(lock, Clock::now() + options_.syncCheckHold, control, news);
    // A session that ended during the hold reports the reason it ended with as the retcode.
    if (!live.alive) return simJavaScriptResponse(simSyncCheckReply(std::to_string(endRet(&live, result)), "0"));
    // The selector is "2" when messages lie past the cursor and "0" when the hold ran out.
    return simJavaScriptResponse(simSyncCheckReply("0", live.messages.size() > cursor ? "2" : "0"));
}

SimResponse SimWebService::sync(const SimRequest& request) {
    const JsonReader body = JsonReader::fromUtf8(request.body);
    // The query's sid and skey must agree with the body's.
    const auto querySid = request.queryValue("sid");
    const auto querySkey = request.queryValue("skey");
    Lock lock(mutex_);
    auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::ignored));
    // The query's sid and skey are compared only when present; a mismatch is treated as an unknown
    // session.
    if (result == CheckResult::valid &&
        ((querySid && *querySid != session->sid) || (querySkey && *querySkey != session->skey))) {
        result = CheckResult::unknown;
    }
    if (result != CheckResult::valid) return simJsonResponse(simJsonErrorReply(request.path, endRet(session, result)));

    // Due notices are released first, so this reply already carries them.
    releaseDueNotices(*session, Clock::now());
    std::size_t cursor = session->issuedCursor;
    const JsonNode keys = body["SyncKey.List"];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Only the entry whose Key is the text "1" moves the cursor, and a key out of range is
        // ignored as in synccheck.
        if (keys.at(i)["Key"].rawUtf8() != "1") continue;
        const auto value = parseNumber(keys.at(i)["Val"].rawUtf8());
        if (value && *value >= session->keyBase1 &&
            *value - session->keyBase1 <= static_cast<std::int64_t>(session->messages.size())) {
            cursor = static_cast<std::size_t>(*value - session->keyBase1);
        }
    }
    SimJson added = SimJson::array();
    // A client with an older key 1 gets the messages after it again.
    for (std::size_t i = cursor; i < session->messages.size(); ++i) added.push(simMessageJson(session->messages[i]));
    // However far the client had read, the issued cursor moves to the end of the list.
    session->issuedCursor = session->messages.size();
    session->rounds += 1;
    // Key 1000 is the current Unix time, or one more than before when the clock has not moved on,
    // so it always grows.
    session->key1000 = std::max(unixNow(), session->key1000 + 1);
    const SimSyncKey key = syncKeyOf(*session);
    SimSyncKey checkKey = key;
    // The synccheck key is the sync key with key 11 (key 3's value) and key 201 (key 1000's value)
    // put after the third entry and key 1001 appended, giving the order 1, 2, 3, 11, 201, 1000,
    // 1001.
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
    if (result != CheckResult::valid) return errorReply(endRet(session, result));

    const std::string type = std::string(body["Msg.Type"].rawUtf8());
    const std::string from = bodyText(body, "Msg.FromUserName").value_or("");
    const std::string to = bodyText(body, "Msg.ToUserName").value_or("");
    // Only text messages (type "1") sent by the user are accepted.
    if (type != "1" || from != scenario_.self.userName) return errorReply(retBadRequest);
    const SimContact* recipient = scenario_.find(to);
    // An unknown recipient fails, except "filehelper", which has no scenario entry.
    if (recipient == nullptr && to != "filehelper") return errorReply(retNoSuchContact);

    const std::string localId = bodyText(body, "Msg.LocalID").value_or("");
    // A text over the limit goes nowhere: the recipient gets nothing, so no zombie notice comes either.
    if (options_.sendLimit && !sendWindow_.admit(*options_.sendLimit, Clock::now())) {
        // With the ret1205 refusal the request fails with retTooFrequent.
        if (options_.sendLimit->refusal == SimSendLimit::Refusal::ret1205) return errorReply(retTooFrequent);
        // Otherwise the reply still says Ret 0 and a too-frequent notice follows, sent in the
        // recipient's name; the text is not recorded.
        sendNotice(*session, to, std::string(tooFrequentNotice));
    } else {
        // noteTextTo runs before the text is recorded, so the last entry of sentTexts_ it reads is
        // the text before this one.
        if (options_.fatesChangeBetweenRuns && recipient != nullptr) noteTextTo(firstNameOf(to));
        // Texts are recorded under the recipient's first name, so the record holds across
        // renaming; texts to the file helper are recorded too.
        sentTexts_.push_back({firstNameOf(to), bodyText(body, "Msg.Content").value_or(""), localId,
                              bodyText(body, "Msg.ClientMsgId").value_or("")});
        if (recipient != nullptr) {
            if (auto notice = zombieNotice(*recipient, options_.noticesInEnglish)) sendNotice(*session, to, std::move(*notice));
        }
    }

    SimJson reply = SimJson::object();
    reply.add("BaseResponse", simBaseResponse(0))
        .add("MsgID", std::to_string(1 + random_() % 8) + randomDigits(18))
        .add("LocalID", localId);
    return simJsonResponse(reply);
}

void SimWebService::noteTextTo(const std::string& firstName) {
    // The pieces of one text come one after the other: only another friend's text in between makes a new run.
    const bool again = textedThisRun_.contains(firstName) && sentTexts_.back().toUserName != firstName;
    if (!again) {
        textedThisRun_.insert(firstName);
        return;
    }
    // The new run holds only this friend, and the fates change.
    textedThisRun_ = {firstName};
    std::vector<SimContact*> friends;
    std::vector<SimContact*> zombies;
    for (SimContact& contact : scenario_.contacts) {
        if (contact.kind != SimContactKind::person) continue;
        (contact.friendship == SimFriendship::mutual ? friends : zombies).push_back(&contact);
    }
    if (!friends.empty()) friends[random_() % friends.size()]->friendship = SimFriendship::deletedUser;
    // One random mutual friend becomes deletedUser, and one random person who is deletedUser or
    // blockedUser becomes a friend again.
    if (!zombies.empty()) zombies[random_() % zombies.size()]->friendship = SimFriendship::mutual;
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
    if (const auto [session, result] = check(Credentials::fromBody(request, body, Credentials::PassTicket::checked));
        result != CheckResult::valid) {
        return retReply(endRet(session, result));
    }

    // Only CmdId 2, setting a remark, is supported.
    if (body["CmdId"].rawUtf8() != "2") return retReply(retBadRequest);
    const auto remark = bodyText(body, "RemarkName");
    SimContact* contact = scenario_.find(bodyText(body, "UserName").value_or(""));
    // A missing remark, an unknown contact or a stranger fails; an empty remark is stored.
    if (!remark || contact == nullptr || contact->kind == SimContactKind::stranger) return retReply(retNoSuchContact);
    contact->remarkName = *remark;
    return retReply(0);
}

// --- the phone and the onlookers -------------------------------------------------

void SimWebService::endSession(SimSessionEnd how) {
    std::lock_guard lock(mutex_);
    for (auto& session : sessions_) {
        // Every session ends, but endedBy is set only on those still alive, so an earlier reason
        // is kept.
        if (session->alive) session->endedBy = how;
        session->alive = false;
    }
    // Waking the holds lets a waiting synccheck answer with the end at once.
    changed_.notify_all();
}

void SimWebService::receiveText(std::string_view fromUserName, std::string_view content) {
    std::lock_guard lock(mutex_);
    // Without a live session the text is dropped; the sender is given by first name and mapped to
    // their current name.
    if (Session* session = liveSession()) {
        deliver(*session, makeMessage(currentNameOf(fromUserName), scenario_.self.userName, 1, std::string(content)));
    }
}

std::string SimWebService::currentUuid() const {
    std::lock_guard lock(mutex_);
    return newestUuid_;
}

SimLoginStage SimWebService::loginStage() const {
    std::lock_guard lock(mutex_);
    // Only the newest QR code is looked at.
    const auto found = codes_.find(newestUuid_);
    if (found == codes_.end()) return SimLoginStage::none;
    const LoginCode& code = *found->second;
    if (code.confirmed) return SimLoginStage::confirmed;
    // A confirmed code stays confirmed even after its lifetime; otherwise the expired flag or its
    // age past qrCodeLifetime makes it expired.
    if (code.expired || Clock::now() - code.created > options_.qrCodeLifetime) return SimLoginStage::expired;
    return code.scanned ? SimLoginStage::scanned : SimLoginStage::waiting;
}

std::optional<SimSessionInfo> SimWebService::session() const {
    std::lock_guard lock(mutex_);
    if (sessions_.empty()) return std::nullopt;
    const Session& newest = *sessions_.back();
    // The newest session is reported even after it ended; alive tells which.
    return SimSessionInfo{newest.uin,        newest.sid,        newest.skey,
                          newest.passTicket, newest.dataTicket, scenario_.self.userName,
                          newest.alive};
}

void SimWebService::giveNewUserNames() {
    // firstNames_ maps each current name to the name the person had first, and currentNames_ maps
    // back, so tests can keep using first names across logins.
    for (const auto& [old, fresh] : simRenameUserNames(scenario_, random_)) {
        // The first name is read before the old name's entry is erased, so a person renamed a
        // second time keeps their first name.
        const std::string first = firstNameOf(old);
        firstNames_.erase(old);
        firstNames_[fresh] = first;
        currentNames_[first] = fresh;
    }
}

std::string SimWebService::currentNameOf(std::string_view firstName) const {
    const auto found = currentNames_.find(std::string(firstName));
    // A name with no entry passes through unchanged.
    return found == currentNames_.end() ? std::string(firstName) : found->second;
}

std::string SimWebService::firstNameOf(std::string_view currentName) const {
    const auto found = firstNames_.find(std::string(currentName));
    return found == firstNames_.end() ? std::string(currentName) : found->second;
}

void SimWebService::setFriendship(std::string_view userName, SimFriendship friendship) {
    std::lock_guard lock(mutex_);
    if (SimContact* contact = scenario_.find(currentNameOf(userName))) contact->friendship = friendship;
}

std::optional<std::string> SimWebService::remarkOf(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    const SimContact* contact = scenario_.find(currentNameOf(userName));
    if (contact == nullptr) return std::nullopt;
    return contact->remarkName;
}

std::size_t SimWebService::messagesReceivedBy(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    // sentTexts_ holds first names, so the argument is compared as a first name.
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
    // Messages the last sync has not handed out, plus notices already due but not yet released.
    return live.messages.size() - live.issuedCursor +
           static_cast<std::size_t>(std::distance(live.notYetDue.begin(), due));
}

SimScenario SimWebService::scenario() const {
    std::lock_guard lock(mutex_);
    return scenario_;
}

std::string SimWebService::randomText(std::string_view alphabet, std::size_t length) {
    std::string text;
    // The alphabet must not be empty, since its size is the divisor.
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random_() % alphabet.size()];
    return text;
}

std::string SimWebService::randomDigits(std::size_t length) { return randomText("0123456789", length); }

}  // namespace velmo
