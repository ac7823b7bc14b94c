// What the simulated web service's files share inside: the paths and Ret values,
// small readers of requests, and the state of login codes and sessions.
// Not for use outside src/sim/sim_web_service*.cpp and src/sim/sim_login_host.cpp.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_reader.h"
#include "sim/sim_web_service.h"

namespace velmo::simweb {

inline constexpr std::string_view cgi = "/cgi-bin/mmwebwx-bin/";
inline constexpr std::string_view qrCodePrefix = "/qrcode/";
inline constexpr std::string_view urlSafeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
inline constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view alphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view hexDigits = "0123456789abcdef";

// The service's Ret values.
inline constexpr int retBadRequest = 1;
inline constexpr int retUnknownSession = 1100;
inline constexpr int retSessionEnded = 1101;
inline constexpr int retLoginRefused = 1203;
inline constexpr int retNoSuchContact = 1204;
inline constexpr int retTooFrequent = 1205;


std::int64_t unixNow();
std::optional<std::int64_t> parseNumber(std::string_view text);
// "+", "/" and "=" as percent escapes, the way the service writes a ticket into a URL.
std::string percentEncodeBase64(std::string_view text);
// Cookie items "a=1;b=2;" or "a=1; b=2": the first value of `name`.
std::optional<std::string> cookieValue(const SimRequest& request, std::string_view name);
// A member's string value from a parsed body; nullopt when absent.
std::optional<std::string> bodyText(const JsonReader& body, std::string_view path);

}  // namespace velmo::simweb

namespace velmo {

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
    bool askedTheDesktopWay = false;  // jslogin's redirect_uri named "mod=desktop"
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
    SimSessionEnd endedBy = SimSessionEnd::takenOver;  // meaningful once not alive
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
        cookieUin = simweb::cookieValue(request, "wxuin");
        cookieSid = simweb::cookieValue(request, "wxsid");
    }
    // BaseRequest of a parsed body; an empty Skey (webwxinit sends one) says nothing.
    void takeBaseRequest(const JsonReader& body) {
        uin = simweb::bodyText(body, "BaseRequest.Uin");
        sid = simweb::bodyText(body, "BaseRequest.Sid");
        skey = simweb::bodyText(body, "BaseRequest.Skey");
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

template <class Done>
bool SimWebService::waitUntil(Lock& lock, Clock::time_point until, const SimControl& control, Done done) {
    // The server's stop cannot wake our condition variable, so long waits go in short slices.
    constexpr Clock::duration slice = std::chrono::milliseconds(20);
    while (!done()) {
        if (control.stopping()) return false;
        const auto now = Clock::now();
        if (now >= until) return false;
        changed_.wait_for(lock, std::min<Clock::duration>(until - now, slice));
    }
    return true;
}

}  // namespace velmo
