/*
 * Runs a QR login on a background task. It fetches a login id, shows its QR picture, then
 * long-polls the login host until the phone confirms. The confirmation's redirect page is fetched
 * for the credentials, the session is initialised, and contacts are loaded. The poller and the
 * road talk through SessionState.pollOutcome: it holds one of the outcome strings below or, once
 * confirmed, the redirect URL. finish then reports the LoginResult on the GUI thread.
 */
#include "session/qr_login.h"

#include <charconv>
#include <utility>

#include "core/main_view.h"
#include "core/program_state.h"
#include "core/request_failure_note.h"
#include "core/request_stamps.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "http/request_engine.h"
#include "text/text_files.h"
#include "http/url.h"
#include "session/desktop_login.h"
#include "session/login_replies.h"
#include "session/push_host.h"
#include "session/session_init.h"

namespace velmo {
namespace {

// Counted by pollLogin's attempt counter: once it passes this, the poll ends as timed out.
constexpr int kMaxPolls = 60;
// These four are written to pollOutcome by the poller or the window's destroy event and compared
// in waitForConfirmation to choose the result.
const char* const kPollTimedOut = "轮询超时";
const char* const kQrWindowGone = "二维码窗口关毕";
const char* const kQrWindowClosedByUser = "关毕二维码窗口";
const char* const kQrCodeExpired = "二维码过期";
// Fresh codes after expiry, so waitForConfirmation runs at most kMaxQrRenewals + 1 times.
constexpr int kMaxQrRenewals = 5;

}  // namespace

std::string qrLoginLink(const std::string& loginUuid) {
    // The same host whichever login host serves the picture: the phone knows only this one.
    return "https://login.weixin.qq.com/l/" + loginUuid;
}

QrLogin::QrLogin(ProgramState& state, MainView& view, LoginSteps steps)
    : state_(state), view_(view), steps_(std::move(steps)) {}

void QrLogin::stop() {
    runStop_.request_stop();
    road_.stop();
    // exchange makes sure only one of stop and the poller closes the window.
    if (qrWindowOpen_.exchange(false)) view_.closeQrWindow();
    // Whoever waits for the login hears that it stopped.
    if (LoginDone done = std::exchange(done_, nullptr)) done(LoginResult::stopped);
}

// Only one road runs at a time; a second start answers alreadyRunning and leaves done_ untouched.
void QrLogin::start(LoginDone done) {
    if (road_.running()) {
        if (done) done(LoginResult::alreadyRunning);
        return;
    }
    done_ = std::move(done);
    failure_ = {};
    failureDetail_.clear();
    // A requested stop_source stays requested, so each run gets new ones.
    runStop_ = std::stop_source();
    qrWindowClosed_ = std::stop_source();
    steps_.resetSession();
    showStep(LoginStep::fetchingQrCode);
    road_.start([this](std::stop_token stop) { return runSteps(stop); },
                [this](LoginResult result) { finish(result); });
}

void QrLogin::finish(LoginResult result) {
    if (result == LoginResult::loggedIn) {
        steps_.restartSyncLoop();
        showStep(LoginStep::ready);
    }
    // A page that came and held no session: the account's doing, not the connection's.
    const bool pageWithoutSession = result == LoginResult::noSession && failure_.kind == RequestFailureKind::none;
    // A noSession with no failed request means the page came and held nothing, so the account text
    // is shown rather than the generic one.
    const Text failureText = pageWithoutSession ? noSessionGivenText() : loginFailureText(result);
    if (!failureText.empty()) {
        const Text detail = failureDetail_.empty() ? Text() : fromUtf8("：") + failureDetail_;
        view_.setStatusText(StatusPart::message, failureText + detail + requestFailureNote(failure_));
    }
    // The service's refusal says what the account can do instead; it must not pass unseen.
    if (result == LoginResult::refused) view_.showMessage(failureDetail_);
    // Taken out before the call, so a stop during or after finish cannot call done a second time.
    if (LoginDone done = std::exchange(done_, nullptr)) done(result);
}

void QrLogin::showStep(LoginStep step) { view_.setStatusText(StatusPart::message, loginStepText(step)); }

LoginResult QrLogin::runSteps(std::stop_token taskStop) {
    const std::stop_token stop = runStop_.get_token();
    // A stop of the background task is forwarded to runStop_, which the requests and the poller
    // watch.
    std::stop_callback forwardTaskStop(taskStop, [this] { runStop_.request_stop(); });
    const WebClient web = state_.webClient(stop);

    LoginResult result = showNewQrCode(web, stop);
    // An expired code is replaced by a fresh one a few times, as the web page does.
    for (int renewals = 0; result == LoginResult::loggedIn; ++renewals) {
        result = waitForConfirmation(stop);
        if (result != LoginResult::qrCodeExpired || renewals == kMaxQrRenewals) break;
        // Cleared before the new code is asked for, so a window closed meanwhile still counts.
        state_.updateSession([](SessionState& s) { s.pollOutcome.clear(); });
        result = showNewQrCode(web, stop);
        if (result == LoginResult::loggedIn) showStep(LoginStep::qrCodeRenewed);
    }
    if (result != LoginResult::loggedIn) return result;

    showStep(LoginStep::loggingIn);
    // On success the poller left the redirect URL in pollOutcome, so it is the page to open.
    result = openLoginSession(state_.session().pollOutcome, stop);
    if (result != LoginResult::loggedIn) return result;
    result = initialiseSession(web, stop);
    if (result != LoginResult::loggedIn) return result;

    steps_.loadContacts(stop);
    return stop.stop_requested() ? LoginResult::stopped : LoginResult::loggedIn;
}

LoginResult QrLogin::showNewQrCode(const WebClient& web, std::stop_token stop) {
    const std::string uuid = fetchLoginUuid(web);
    if (stop.stop_requested()) return LoginResult::stopped;
    if (uuid.empty()) {
        failure_ = web.lastFailure();
        // fetchLoginUuid sets failureDetail_ only for a code other than 0 and 200, which tells a
        // refusal from a reply with no id.
        return failureDetail_.empty() ? LoginResult::noLoginId : LoginResult::loginIdRefused;
    }
    state_.updateSession([&uuid](SessionState& s) { s.loginUuid = uuid; });
    return showQrCode(stop) ? LoginResult::loggedIn : LoginResult::stopped;
}

LoginResult QrLogin::waitForConfirmation(std::stop_token stop) {
    showStep(LoginStep::waitingForScan);
    // Closing the QR window ends the poll under way at once, as a stop does.
    std::stop_source pollStop;
    const auto endPoll = [&pollStop] { pollStop.request_stop(); };
    const std::stop_callback onStop(stop, endPoll);
    const std::stop_callback onWindowClosed(qrWindowClosed_.get_token(), endPoll);
    pollLogin(pollStop.get_token());
    if (stop.stop_requested()) return LoginResult::stopped;  // a log-out closes the window too
    const SessionState polled = state_.session();
    if (polled.pollOutcome == fromUtf8(kQrWindowClosedByUser)) return LoginResult::cancelled;
    if (polled.pollOutcome == fromUtf8(kQrCodeExpired)) return LoginResult::qrCodeExpired;
    // A poll that ended without a confirmed scan or without a host keeps the last poll's request
    // failure for the status text.
    if (polled.pollOutcome == fromUtf8(kPollTimedOut) || polled.pollOutcome == fromUtf8(kQrWindowGone) ||
        !polled.scanConfirmed || polled.baseUrl.empty()) {
        failure_ = pollFailure_;
        return LoginResult::notConfirmed;
    }
    return LoginResult::loggedIn;
}

LoginResult QrLogin::initialiseSession(const WebClient& web, std::stop_token stop) {
    initSession(state_, web);
    if (stop.stop_requested()) return LoginResult::stopped;
    const RequestFailure initFailure = web.lastFailure();
    readSelfProfile(state_, web, view_);
    if (stop.stop_requested()) return LoginResult::stopped;
    const Text nickName = state_.session().selfNickName;
    // The profile read fills the nickname from the init reply; empty or "null" means no logged-in
    // user.
    if (nickName.empty() || nickName == "null") {
        failure_ = initFailure;
        return LoginResult::notLoggedIn;
    }

    // The sync counter starts at the current timestamp; from_chars leaves it at 0 if the text is
    // no number.
    const std::string stamp = timestampText();
    std::int64_t counter = 0;
    std::from_chars(stamp.data(), stamp.data() + stamp.size(), counter);
    state_.updateSession([counter](SessionState& s) { s.syncCounter = counter; });
    readSyncKey(state_);
    return LoginResult::loggedIn;
}

std::string QrLogin::fetchLoginUuid(const WebClient& web) {
    const RunSettings& settings = state_.settings();
    const std::string url = "https://" + settings.loginHost + "/jslogin?appid=" + settings.appId +
                            "&redirect_uri=" + loginPageRedirectUri(settings) + "&fun=new&lang=zh_CN&_=" +
                            timestampText() + timestampText();
    const Text reply = web.httpGetText(url);
    const LoginIdReply answer = readLoginIdReply(reply);
    // Code 0 means the reply named none, so only a named code other than 200 is reported with the
    // service's error text.
    if (answer.code != 200 && answer.code != 0) {
        failureDetail_ = fromUtf8("代码") + std::to_string(answer.code) +
                         (answer.error.empty() ? Text() : fromUtf8("，") + answer.error);
    }
    state_.writeTrace("1", [&] { return url + "\r\n\r\n" + reply; });
    return answer.uuid;
}

bool QrLogin::showQrCode(std::stop_token stop) {
    const std::string url = "http://" + state_.settings().loginHost + "/qrcode/" + state_.session().loginUuid + "?t=webwx";
    const HttpReply reply = HttpRequestEngine({.url = url}, stop);
    if (stop.stop_requested()) return false;
    state_.updateSession([&reply](SessionState& s) { s.qrImage = reply.body; });
    // The picture is also written to the log folder, readable by the owner only.
    writeTextFile(state_.logDir() / "qrcode.jpg", reply.body, FileAccess::ownerOnly);
    // Set before the window is shown so the poller sees it open from its first poll.
    qrWindowOpen_ = true;
    view_.showQrWindow(reply.body);
    return true;
}

void QrLogin::onQrWindowDestroyed() {
    qrWindowOpen_ = false;
    // The poller sets scanConfirmed before closing the window itself, so that close is not taken
    // for the user's.
    if (state_.session().scanConfirmed) return;
    state_.updateSession([](SessionState& s) { s.pollOutcome = fromUtf8(kQrWindowClosedByUser); });
    qrWindowClosed_.request_stop();
}

void QrLogin::pollLogin(std::stop_token stop) {
    const WebClient web = state_.webClient(stop);
    const std::string uuid = state_.session().loginUuid;
    std::string tip = "1";
    Text reply;
    PollAnswer answer;
    for (int attempt = 1;;) {
        const std::string url = "https://" + state_.settings().loginHost + "/cgi-bin/mmwebwx-bin/login?uuid=" + uuid +
                                "&tip=" + tip + "&_=" + timestampText();
        reply = web.httpLongPollText(url);
        if (stop.stop_requested()) return;
        pollFailure_ = web.lastFailure();
        answer = readPollAnswer(reply);
        // After the first scan the polls are sent with tip 0, and the scanned step is shown only
        // once.
        if (answer.scanned && tip != "0") {
            tip = "0";
            showStep(LoginStep::scanned);
        }
        // The attempt counter starts at 1 and rises after each poll, so the kMaxPolls-th reply
        // ends the loop as timed out.
        if (++attempt > kMaxPolls) {
            state_.updateSession([](SessionState& s) { s.pollOutcome = fromUtf8(kPollTimedOut); });
            return;
        }
        // A window closed by stop or by the user ends the poll even if the reply was a redirect.
        if (!qrWindowOpen_) {
            // The window's own destroy event tells a user's close; this must not overwrite it.
            state_.updateSession([](SessionState& s) {
                if (s.pollOutcome.empty()) s.pollOutcome = fromUtf8(kQrWindowGone);
            });
            return;
        }
        if (answer.redirected) break;
        if (answer.expired) {
            state_.updateSession([](SessionState& s) {
                if (s.pollOutcome.empty()) s.pollOutcome = fromUtf8(kQrCodeExpired);
            });
            return;
        }
        // Polls are spaced by waitFor; the loop ends when it returns false.
        if (!waitFor(2000, stop)) return;
    }

    // Written before closing the window, so the destroy event finds the scan confirmed and leaves
    // pollOutcome alone.
    state_.updateSession([](SessionState& s) { s.scanConfirmed = true; });
    qrWindowOpen_ = false;
    view_.closeQrWindow();
    state_.writeTrace("2", reply);
    // The login road goes on as soon as it sees the outcome, so it is written with the hosts.
    state_.updateSession([&](SessionState& s) {
        s.baseUrl = answer.baseUrl;
        s.pushUrl = derivePushUrl(answer.baseUrl);
        s.pollOutcome = answer.redirectUrl;
    });
}

LoginResult QrLogin::openLoginSession(const std::string& url, std::stop_token stop) {
    const RunSettings& settings = state_.settings();
    // With desktopLogin on, the redirect page is fetched with the desktop headers for its host.
    const std::string headers = settings.desktopLogin ? desktopLoginHeaders(urlHost(url)) : std::string();
    Text page;
    std::string cookies;
    // Up to three tries while the page is shorter than 10 characters; each try overwrites the
    // cookies, page and failure with its own.
    for (int attempt = 0; page.size() < 10 && attempt < 3; ++attempt) {
        const HttpReply reply =
            HttpRequestEngine({.url = url, .extraHeaders = headers, .noRedirect = true}, stop);
        if (stop.stop_requested()) return LoginResult::stopped;
        cookies = reply.receivedCookies;
        // The page is turned from UTF-8 into the program's code page before its elements are read.
        page = utf8ToGbk(textFromBytes(reply.body));
        failure_ = reply.failure;
    }
    // The redirect page's cookies replace the jar: they are the session's.
    state_.cookieJar().replace(cookies);

    const SessionCredentials credentials = readRedirectPage(page);
    // Credentials are stored only when all four are present and ret does not refuse.
    const bool complete = credentials.complete() && !credentials.refused();
    if (complete) {
        state_.updateSession([&credentials](SessionState& s) {
            s.sid = credentials.sid;
            s.uin = credentials.uin;
            s.skey = credentials.skey;
            s.passTicket = credentials.passTicket;
        });
    }
    state_.writeTrace("3", page);
    state_.writeTrace("3++", [&] { return url + "\r\n\r\n" + state_.cookieJar().text(); });
    if (credentials.refused()) {
        // Without the service's message, the refusal is reported as its ret code.
        failureDetail_ = credentials.message.empty() ? fromUtf8("代码") + credentials.ret : credentials.message;
        return LoginResult::refused;
    }
    return complete ? LoginResult::loggedIn : LoginResult::noSession;
}

}  // namespace velmo
