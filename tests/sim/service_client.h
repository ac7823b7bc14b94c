// A simulated web service on a real SimServer and a raw client that talks to
// it the way the program does: HTTPS to the named hosts (plain HTTP for the
// QR picture), cookies carried along by hand, replies seen byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_server.h"
#include "sim/sim_web_service.h"
#include "support/temp_dir.h"

namespace velmo::simtest {

struct HttpReply {
    std::string statusLine;
    std::vector<std::string> headerLines;
    std::string body;
    bool complete = false;  // a head arrived and the body is as long as Content-Length says
    std::string raw;

    // Values of every header of that name (any case), in order.
    std::vector<std::string> headers(std::string_view name) const;
    std::string header(std::string_view name) const;
};

// What the login page gave, and what a client keeps from it.
struct LoggedIn {
    std::string uin;
    std::string sid;
    std::string skey;
    std::string passTicket;  // as in the page
    std::string cookies;     // "name=value; ..." of every Set-Cookie
    std::string selfUserName;
    std::string initReply;
};

// Holds short enough for tests; everything else as the service does it.
SimServiceOptions quickOptions();

class ServiceUnderTest {
public:
    explicit ServiceUnderTest(SimServiceOptions options = quickOptions(),
                              SimScenario scenario = SimScenario::demo(40, 3));

    SimWebService& service() { return service_; }
    SimServer& server() { return server_; }
    const SimServiceOptions& options() const { return service_.options(); }
    std::string loginHost() const { return options().loginHost; }
    std::string webHost() const { return options().webHost; }
    std::string pushHost() const { return service_.pushHost(); }

    HttpReply get(std::string_view host, std::string_view target, std::string_view cookies = {});
    HttpReply post(std::string_view host, std::string_view target, std::string_view body,
                   std::string_view cookies = {});
    HttpReply plainGet(std::string_view host, std::string_view target);

    // jslogin and the uuid it gave.
    std::string requestUuid();
    // The whole road to a session: jslogin, the phone confirming, the poll's
    // redirect, the login page and webwxinit.
    LoggedIn logIn();

    // The request bodies as the program fills its templates.
    static std::string initBody(const LoggedIn& session);
    static std::string baseRequest(const LoggedIn& session);  // BaseRequest member, Uin bare
    static std::string syncBody(const LoggedIn& session, std::string_view syncKeyList, std::size_t count);
    static std::string sendBody(const LoggedIn& session, std::string_view to, std::string_view content);
    static std::string remarkBody(const LoggedIn& session, std::string_view userName, std::string_view remark);

    HttpReply sendText(const LoggedIn& session, std::string_view to, std::string_view content);
    HttpReply setRemark(const LoggedIn& session, std::string_view userName, std::string_view remark);
    HttpReply syncCheck(const LoggedIn& session, std::string_view syncKeyQuery);
    HttpReply sync(const LoggedIn& session, std::string_view syncKeyList, std::size_t count);

private:
    HttpReply exchange(std::string_view host, std::string_view request);

    SimWebService service_;
    SimServer server_;
    test::TempDir dir_;
    std::string caFile_;
};

// The SyncKey of a webwxinit or webwxsync reply in the program's two forms.
struct SyncKeyForms {
    std::string query;  // "1_100%7C2_200"
    std::string list;   // {"Key": 1,"Val": 100},{"Key": 2,"Val": 200}
    std::size_t count = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
};
SyncKeyForms syncKeyOf(std::string_view reply);

// "%" escapes for everything but letters, digits, "-" and ".".
std::string percentEncodeAll(std::string_view text);

}  // namespace velmo::simtest
