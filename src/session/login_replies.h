// What the login road reads from the login host's script replies and the
// redirect page's XML, as plain text functions: the login id from jslogin,
// the poll's answer and the session's credentials.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// `window.QRLogin.uuid = "gZ5Ab-x1Tw==";` -> "gZ5Ab-x1Tw=="; "" when the reply quotes nothing.
std::string loginUuidOf(std::string_view jsloginReply);

// A login poll's reply: `window.code=201;` while the phone has scanned,
// `window.code=200; window.redirect_uri="…";` once it confirmed.
struct PollAnswer {
    bool scanned = false;
    bool redirected = false;
    std::string redirectUrl;  // the quoted URL; meaningful when redirected
    std::string baseUrl;      // its web host, "https://wx2.qq.com"
};
PollAnswer readPollAnswer(std::string_view reply);

// The redirect page's session credentials; all four or the page is no session.
struct SessionCredentials {
    std::string sid;
    std::string uin;
    std::string skey;
    std::string passTicket;  // percent escapes kept

    bool complete() const { return !sid.empty() && !uin.empty() && !skey.empty() && !passTicket.empty(); }
};
SessionCredentials readRedirectPage(std::string_view page);

}  // namespace velmo
