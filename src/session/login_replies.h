// What the login road reads from the login host's script replies and the
// redirect page's XML, as plain text functions: the login id from jslogin,
// the poll's answer and the session's credentials.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// `window.QRLogin.uuid = "gZ5Ab-x1Tw==";` -> "gZ5Ab-x1Tw=="; "" when the reply quotes nothing.
std::string loginUuidOf(std::string_view jsloginReply);

// jslogin's answer: `window.QRLogin.code = 200; window.QRLogin.uuid = "…";`, or another
// code with `window.QRLogin.error = "…"`. Only code 200 gives a login id.
struct LoginIdReply {
    int code = 0;  // 0 when the reply names none
    std::string uuid;
    std::string error;  // the service's words for another code
};
LoginIdReply readLoginIdReply(std::string_view jsloginReply);

// A login poll's reply: `window.code=201;` while the phone has scanned,
// `window.code=200; window.redirect_uri="…";` once it confirmed.
// `window.code=400;` once the code has expired.
struct PollAnswer {
    bool scanned = false;
    bool redirected = false;
    bool expired = false;
    std::string redirectUrl;  // the quoted URL; meaningful when redirected
    std::string baseUrl;      // "https://" and its host, "https://wx2.qq.com"; "" when it names none
};
PollAnswer readPollAnswer(std::string_view reply);

// The redirect page's session credentials; all four or the page is no session.
// A page whose ret is not 0 is the service refusing the login, in its own words.
struct SessionCredentials {
    std::string sid;
    std::string uin;
    std::string skey;
    std::string passTicket;  // percent escapes kept
    std::string ret;         // "" when the page names none
    std::string message;     // the refusal's text, in the program's code page

    bool complete() const { return !sid.empty() && !uin.empty() && !skey.empty() && !passTicket.empty(); }
    bool refused() const { return !ret.empty() && ret != "0"; }
};
SessionCredentials readRedirectPage(std::string_view page);

}  // namespace velmo
