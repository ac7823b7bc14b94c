// What the status bar's state part says along the login road: each step while
// it runs, and how a login that gave no session ended.
#pragma once

#include "text/text_ops.h"

namespace velmo {

enum class LoginResult {
    loggedIn,
    noLoginId,       // kind A: jslogin gave no id
    loginIdRefused,  // jslogin answered with a code other than 200
    qrCodeExpired,   // the QR code expired again after every fresh one
    refused,         // the redirect page's ret was not 0: the service refused this account
    notConfirmed,    // kind B: the polls timed out, or no usable redirect came
    noSession,       // kind C: the redirect page held no credentials
    notLoggedIn,     // kind D: the profile had no nickname
    cancelled,       // the user closed the QR window before confirming
    stopped,         // logged out or closed meanwhile
    alreadyRunning,  // a login was still under way
};

enum class LoginStep {
    fetchingQrCode,
    waitingForScan,
    scanned,    // the phone has scanned the code; the user confirms on it
    qrCodeRenewed,  // the code expired and a fresh one is shown
    loggingIn,  // confirmed: the session is opened and initialised
    ready,
};

Text loginStepText(LoginStep step);
// The text for a login that ended without a session; "" for the others.
Text loginFailureText(LoginResult result);
// The login page came but gave no session: what the account likely lacks for this way in.
Text noSessionGivenText();

}  // namespace velmo
