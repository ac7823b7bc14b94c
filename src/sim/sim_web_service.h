// The simulated WeChat web service: QR-code login, session, contacts, group
// members, the sync long-poll, sending texts and setting remarks, answered in
// the service's own byte formats. It plays the phone too (scan, confirm, log
// out) and the friends who deleted or blocked the user: a text to them brings
// the service's system notice through the sync. It can also hold sends to a
// rate limit and hand its notices out late.
//
// Set `handle` (or `handler()`) as a SimServer's handler and point the client
// at the server with `hostNames()`. All members are safe to call from any
// thread while connections are being served.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_control.h"
#include "sim/sim_failures.h"
#include "sim/sim_message.h"
#include "sim/sim_scenario.h"
#include "sim/sim_send_limit.h"
#include "sim/sim_server.h"
#include "sim/sim_service_formats.h"

namespace velmo {

struct SimServiceOptions {
    std::string loginHost = "login.weixin.qq.com";
    std::string webHost = "wx2.qq.com";        // the push host is "webpush." followed by it
    std::string appId = "wx782c26e4c19acffb";  // what jslogin accepts: the web page's own
    // The account may not log in the web page's way: the login page answers ret 1203 unless the code was
    // asked for the desktop way ("?mod=desktop" in jslogin's redirect_uri) and the page is fetched with
    // the desktop client's client-version and extspam headers.
    bool refusePlainWebLogin = false;
    // An account without real-name verification and WeChat Pay: the login page answers 301 with no
    // Location and no session values.
    bool loginPageWithoutSession = false;
    // Every login after the first hands out new UserNames, to the user, the contacts and the group members.
    bool newUserNamesEachLogin = false;
    // How long a long-poll is held while nothing happens (the service: about 25 s).
    std::chrono::milliseconds loginPollHold{25000};
    std::chrono::milliseconds syncCheckHold{25000};
    // A QR code not confirmed within this time is dead: its polls get 400.
    std::chrono::milliseconds qrCodeLifetime{std::chrono::minutes(5)};
    std::size_t contactPageSize = 5000;
    // The service answered the login page with a 301 without Location for some accounts.
    bool newLoginPageAs301 = false;
    // The phone scans as soon as the QR picture is fetched and confirms after this delay.
    std::optional<std::chrono::milliseconds> autoConfirmAfter;
    // A status notification (MsgType 51) waits in the first sync of a session.
    bool statusNotifyAfterLogin = false;
    // A random friend sends the user a text (MsgType 1) this often while a session lives.
    std::optional<std::chrono::milliseconds> friendChatEvery;
    // A system notice that a send brings (a zombie's, the rate limit's) reaches
    // synccheck and webwxsync only this long after the send.
    std::chrono::milliseconds noticeDelay{0};
    // The user's phone is set to English: the zombies' notices come in English.
    bool noticesInEnglish = false;
    // Between two runs (a friend texted before, other than the one just texted, gets a text again), one friend
    // deletes the user and one who had deleted or blocked the user makes friends again, so a second run has
    // something new to tell.
    bool fatesChangeBetweenRuns = false;
    // webwxsendmsg's rate limit; none when unset.
    std::optional<SimSendLimit> sendLimit;
    unsigned seed = 20240601;  // ids, tickets and keys

    // Real hold times, the phone confirming 3 s after the QR code is shown,
    // and the traffic of a live account.
    static SimServiceOptions demo();
};

enum class SimLoginStage {
    none,       // no QR code asked for yet
    waiting,    // QR code shown, not scanned
    scanned,    // the phone scanned it
    confirmed,  // the phone confirmed; the redirect is ready
    expired,    // the QR code's lifetime ran out before confirmation
};

// How the service ends a web session; the value is the code its replies carry then.
enum class SimSessionEnd {
    phoneLogout = 1100,     // the user logged the web session out on the phone
    takenOver = 1101,       // another login took over
    cookiesInvalid = 1102,  // the session's cookies are no longer valid
};

struct SimSessionInfo {
    std::string uin;
    std::string sid;
    std::string skey;
    std::string passTicket;  // as in the login page, percent escapes included
    std::string dataTicket;  // the webwx_data_ticket cookie
    std::string selfUserName;
    bool alive = false;
};

// A text the user's client sent through webwxsendmsg and the service delivered.
struct SimSentText {
    std::string toUserName;  // the recipient's first UserName
    std::string content;  // UTF-8, JSON escapes decoded
    std::string localId;
    std::string clientMsgId;
};

class SimWebService {
public:
    explicit SimWebService(SimScenario scenario = SimScenario::demo(), SimServiceOptions options = {});
    SimWebService(const SimWebService&) = delete;
    SimWebService& operator=(const SimWebService&) = delete;
    ~SimWebService();

    SimResponse handle(const SimRequest& request, const SimControl& control);
    // A handler for SimServer::setHandler; the service must outlive the server's use of it.
    SimServer::Handler handler();

    const SimServiceOptions& options() const { return options_; }
    // The login host, the web host and the push host, for connect-to settings.
    std::vector<std::string> hostNames() const;
    std::string pushHost() const;

    // --- the phone ---------------------------------------------------------
    // Scans the newest QR code; false when there is none alive.
    bool scanQrCode();
    // Confirms the login on the newest QR code (scanning it first when needed).
    bool confirmLogin();
    // Ends the web session: every later request of it fails, synccheck with the retcode and the
    // JSON endpoints with the Ret of the way it ended.
    void endSession(SimSessionEnd how = SimSessionEnd::phoneLogout);
    // A contact writes to the user; the text waits for the next sync.
    void receiveText(std::string_view fromUserName, std::string_view content);
    // The friend deletes or blocks the user, or makes friends again: the next text to them shows it.
    void setFriendship(std::string_view userName, SimFriendship friendship);

    // --- looking on ----------------------------------------------------------
    // People are named here by the UserNames they had in the first session, whatever the service calls them now.
    std::string currentUuid() const;
    SimLoginStage loginStage() const;
    std::optional<SimSessionInfo> session() const;  // the newest session, alive or not
    std::optional<std::string> remarkOf(std::string_view userName) const;
    std::size_t messagesReceivedBy(std::string_view userName) const;
    std::vector<SimSentText> sentTexts() const;  // in the order sent
    // Messages of the live session that are due and no sync has delivered yet.
    std::size_t pendingMessageCount() const;
    // The scenario with the remarks as they stand now.
    SimScenario scenario() const;

    // --- failure injection -----------------------------------------------------
    // The next `times` requests of `path` ("/jslogin",
    // "/cgi-bin/mmwebwx-bin/webwxgetcontact", ...; a path ending in "/" also
    // covers the paths below it, as "/qrcode/") fail that way.
    void failNext(std::string_view path, SimFailure failure, int times = 1);

private:
    // Under the lock: `to` gets a text; starts a new run's fates when it had one in this run already.
    void noteTextTo(const std::string& firstName);
    struct LoginCode;
    struct Session;
    struct Credentials;
    enum class CheckResult { valid, ended, unknown };

    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;

    SimResponse route(const SimRequest& request, const SimControl& control);
    std::optional<SimFailure> takeFailure(std::string_view path);

    // The login host.
    SimResponse jsLogin(const SimRequest& request);
    SimResponse qrCodePicture(const SimRequest& request);
    SimResponse loginPoll(const SimRequest& request, const SimControl& control);
    // The web host.
    SimResponse newLoginPage(const SimRequest& request);
    SimResponse init(const SimRequest& request);
    SimResponse headImage(const SimRequest& request);
    SimResponse contactPage(const SimRequest& request);
    SimResponse batchContacts(const SimRequest& request);
    SimResponse sync(const SimRequest& request);
    SimResponse sendMessage(const SimRequest& request);
    SimResponse opLog(const SimRequest& request);
    // The push host.
    SimResponse syncCheck(const SimRequest& request, const SimControl& control);

    // Everything below runs with `mutex_` held.
    LoginCode* newestCode();
    void updateCode(LoginCode& code, Clock::time_point now);
    bool scanLocked(LoginCode& code);
    void confirmLocked(LoginCode& code);
    Session* liveSession();
    std::pair<Session*, CheckResult> check(const Credentials& presented);
    // The Ret (and synccheck retcode) for a request `check` did not find valid: the code of
    // the way its session ended, `unknown` for credentials of no session.
    static int endRet(const Session* session, CheckResult result, int unknown = 1101);
    void deliver(Session& session, SimChatMessage message);
    // A system notice (MsgType 10000) from `from` to the user, due after the notice delay.
    void sendNotice(Session& session, std::string from, std::string content);
    // Delivers the notices that have come due.
    void releaseDueNotices(Session& session, Clock::time_point now);
    SimChatMessage makeMessage(std::string from, std::string to, int type, std::string content);
    void chatIfDue(Session& session, Clock::time_point now);
    SimSyncKey syncKeyOf(const Session& session) const;
    // New UserNames for everyone, remembering the first ones for the onlookers.
    void giveNewUserNames();
    // Onlookers name people by their first UserName; the service by the current one.
    std::string currentNameOf(std::string_view firstName) const;
    std::string firstNameOf(std::string_view currentName) const;
    std::string randomText(std::string_view alphabet, std::size_t length);
    std::string randomDigits(std::size_t length);
    // Waits on `changed_` until `done` holds, `until` passes or the server stops.
    template <class Done>
    bool waitUntil(Lock& lock, Clock::time_point until, const SimControl& control, Done done);

    const SimServiceOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SimScenario scenario_;
    std::mt19937_64 random_;
    std::map<std::string, std::shared_ptr<LoginCode>> codes_;  // by uuid; a held poll keeps its own
    std::string newestUuid_;
    std::vector<std::unique_ptr<Session>> sessions_;  // the newest last
    std::vector<SimSentText> sentTexts_;
    std::set<std::string> textedThisRun_;  // by first UserNames, for fatesChangeBetweenRuns
    SimSendWindow sendWindow_;
    std::map<std::string, std::deque<SimFailure>> failures_;
    // After new UserNames: each current name with the one it had in the first session, and back.
    std::map<std::string, std::string> firstNames_;
    std::map<std::string, std::string> currentNames_;
};

}  // namespace velmo
