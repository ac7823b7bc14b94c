// Logging in by QR code: the login id, the QR picture in its window, the
// poller that waits for the phone's confirmation, and the redirect page that
// yields the session's credentials. Then the session is initialised and the
// rest of the login road runs through the steps the program hands in. The
// status bar's state part says which step runs, and how a failed login ended.
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>

#include "core/background_task.h"
#include "core/worker.h"
#include "http/request_engine.h"
#include "session/login_status.h"

namespace velmo {

class MainView;
class ProgramState;
class WebClient;

// What the login road needs from the rest of the program.
struct LoginSteps {
    // GUI thread, before the road starts.
    std::function<void()> resetSession;
    // Contacts, group details and the friend list; runs on the login road's worker.
    std::function<void(std::stop_token)> loadContacts;
    // GUI thread, once logged in: stops a running sync loop and starts a new one.
    std::function<void()> restartSyncLoop;
};

// What the service's QR picture for that login id encodes: the link the phone opens.
std::string qrLoginLink(const std::string& loginUuid);

class QrLogin {
public:
    QrLogin(ProgramState& state, MainView& view, LoginSteps steps);
    QrLogin(const QrLogin&) = delete;
    QrLogin& operator=(const QrLogin&) = delete;

    using LoginDone = std::function<void(LoginResult)>;
    // GUI thread. Starts the login road on a worker; `done` hears, on the GUI thread, how it ended: once the
    // sync loop runs, or after a failure or a stop. A login already under way answers alreadyRunning at once.
    void start(LoginDone done);
    // GUI thread: the QR window is about to be destroyed.
    void onQrWindowDestroyed();
    // GUI thread. Ends a running login: the road stops and its `done` hears `stopped`.
    void stop();
    bool running() const { return road_.running(); }

private:
    LoginResult runSteps(std::stop_token taskStop);
    // GUI thread: says how the road ended and hands over to the session.
    void finish(LoginResult result);
    void showStep(LoginStep step);
    // A login id and its QR picture in the QR window; loggedIn when shown.
    LoginResult showNewQrCode(const WebClient& web, std::stop_token stop);
    // Polls until the phone confirmed (loggedIn), the code expired, or the login failed.
    LoginResult waitForConfirmation(std::stop_token stop);
    std::string fetchLoginUuid(const WebClient& web);
    bool showQrCode(std::stop_token stop);
    void pollLogin(std::stop_token stop);
    LoginResult openLoginSession(const std::string& url, std::stop_token stop);
    LoginResult initialiseSession(const WebClient& web, std::stop_token stop);

    ProgramState& state_;
    MainView& view_;
    LoginSteps steps_;
    BackgroundTask road_;  // the login road: every request and wait of the login
    LoginDone done_;       // GUI thread
    std::stop_source runStop_;
    std::stop_source qrWindowClosed_;  // requested by the window's destroy event, for the poll under way
    std::atomic<bool> qrWindowOpen_{false};
    // The failed request behind a login's failure, told after its text; the road's, read once it ended.
    RequestFailure failure_;
    // What the service said of a failed login (a jslogin code, a refusal's text); as `failure_`.
    Text failureDetail_;
    // The poller's latest poll's; read once the poller has ended.
    RequestFailure pollFailure_;
};

}  // namespace velmo
