/*
 * Runs the heartbeat of a signed-in session. Each round bumps the shared sync counter and
 * long-polls synccheck on the push host. Depending on the reply it posts webwxsync to the web
 * host, whose parsed reply updates the SyncKey and goes to the intake callback. All session data
 * is read and changed through ProgramState's session() and updateSession(), so the counters stay
 * consistent with other users of the state. The loop ends on a stop, on a session-end code in
 * either reply (reported through reportSessionEnded), or when a fetch fails.
 */
#include "session/sync_loop.h"

#include "core/body_template.h"
#include "core/program_state.h"
#include "core/reply_values.h"
#include "core/request_stamps.h"
#include "core/service_ret.h"
#include "core/session_end.h"
#include "core/wait.h"
#include "text/json_reader.h"
#include "text/text_patterns.h"
#include "session/session_init.h"

namespace velmo {
namespace {

// fillTemplate fills these placeholders in buildSyncBody. #synckey2 takes the list form of the
// SyncKey and #count its number of keys, so both must come from the same SyncKey.
constexpr std::string_view kSyncTemplate =
    R"({"BaseRequest": {"Uin": #uin,"Sid": "#sid","Skey": "#skey","DeviceID": "#d"},"SyncKey": {"Count": #count,"List": [#synckey2]},"rr": #rr})";

bool keptAsIs(unsigned char c) {
    return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Example: "a b/c" becomes "a%20b%2Fc". The reserve covers the worst case, where every byte turns
// into three.
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string buildSyncBody(const SessionState& session) {
    // rr is the session's current sync counter, which run() has already bumped for this round.
    const std::string rr = std::to_string(session.syncCounter);
    return fillTemplate(kSyncTemplate, {{"#uin", session.uin},
                                        {"#sid", session.sid},
                                        {"#skey", session.skey},
                                        {"#d", newDeviceId()},
                                        {"#count", session.syncKeyCount, true},
                                        {"#synckey2", session.syncKeyList, true},
                                        {"#rr", rr}});
}

std::optional<SyncCheck> readSyncCheck(std::string_view reply) {
    // Matches each quoted run of digits. For window.synccheck={retcode:"0",selector:"2"} that
    // gives "0" then "2", taken in order as retcode and selector. Any other count, such as none in
    // an HTML page, gives nullopt.
    static const TextPattern quotedNumber("\"\\d+\"");
    const auto numbers = quotedNumber.allMatches(reply);
    if (numbers.size() != 2) return std::nullopt;
    return SyncCheck{removeQuotes(numbers[0]), removeQuotes(numbers[1])};
}

SyncLoop::SyncLoop(ProgramState& state, MessageIntake processSyncMessages)
    : state_(state), processSyncMessages_(std::move(processSyncMessages)) {}

void SyncLoop::run(std::stop_token stop) {
    const WebClient web = state_.webClient(stop);
    const SessionState start = state_.session();
    // Encoded once from the session at start, so a later change to skey or sid does not reach this
    // loop's synccheck URL.
    const std::string encodedSkey = percentEncode(start.skey);
    const std::string encodedSid = percentEncode(start.sid);
    while (!stop.stop_requested()) {
        SessionState session;
        // Bumps the shared counter and copies the session in one update, so the URL and the copy
        // describe the same round. A counter of 41 becomes 42, and the URL says r=42.
        state_.updateSession([&session](SessionState& s) {
            ++s.syncCounter;
            session = s;
        });
        const std::string url = session.pushUrl + "/cgi-bin/mmwebwx-bin/synccheck?r=" +
                                std::to_string(session.syncCounter) + "&skey=" + encodedSkey + "&sid=" + encodedSid +
                                "&uin=" + session.uin + "&deviceid=" + newDeviceId() +
                                "&synckey=" + session.syncKeyQuery + "&_=" + timestampText();
        const Text reply = web.httpLongPollText(url);
        // A stop during the long poll ends the loop before the reply is traced or acted on.
        if (stop.stop_requested()) return;

        state_.writeTrace("heartbeat", [&] { return url + "\r\n\r\n" + reply; });
        // A reply without exactly two quoted numbers is not acted on, and the round only pauses.
        if (const auto check = readSyncCheck(reply)) {
            const std::string& status = check->retcode;
            // The session is over: every further check would be refused too.
            if (isSessionEndCode(status)) {
                state_.reportSessionEnded(session.sid, std::stoi(status));
                return;
            }
            // With retcode 0 and any selector but "0" the loop fetches with webwxsync. It ends
            // when that fetch was stopped or ended the session.
            if (status == "0" && check->selector != "0" && !syncMessages(stop)) return;
            if (status == "0" && check->selector == "0") {
                // Records this round's counter as the latest round whose check asked for no fetch.
                state_.updateSession([&session](SessionState& s) { s.lastQuietRound = session.syncCounter; });
            }
            if (status == "1000") {
                // Retcode 1000 also fetches and then waits ten seconds on top of the usual pause,
                // so about thirteen seconds pass before the next check.
                if (!syncMessages(stop) || !waitFor(10000, stop)) return;
            }
        }
        // The result is not needed here, because the while condition sees a stop made during the
        // pause.
        waitFor(kSyncCheckPauseMilliseconds, stop);
    }
}

bool SyncLoop::syncMessages(std::stop_token stop) {
    const WebClient web = state_.webClient(stop);
    const SessionState session = state_.session();
    const std::string url =
        session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxsync?sid=" + session.sid + "&skey=" + session.skey;
    const std::string body = buildSyncBody(session);
    const Text reply = web.httpPostText(url, body);
    if (stop.stop_requested()) return false;
    int round = 0;
    // Post-increment, so the first sync is round 0 and is traced as sync\sync0, the next as
    // sync\sync1.
    state_.updateSession([&](SessionState& s) { round = s.syncRound++; });
    // Parsed once for the SyncKey and the intake, from the converted text, which holds no invalid UTF-8.
    const auto parsed = JsonReader::fromText(reply);
    state_.writeTrace("sync\\sync" + std::to_string(round), [&] { return url + "\r\n\r\n" + body + "\r\n\r\n" + reply; });
    const int ret = serviceRet(parsed);
    // A session-end Ret is reported with the sid this request used, and the intake never sees that
    // reply.
    if (isSessionEndCode(ret)) {
        state_.reportSessionEnded(session.sid, ret);
        return false;
    }
    // A failed round keeps the key it was asked with: an empty one would lose the notices waiting.
    if (ret == 0) readSyncKeyIfValid(state_, parsed);
    // The intake gets every reply that did not end the session, whatever its Ret.
    processSyncMessages_(parsed, stop);
    return true;
}

}  // namespace velmo
