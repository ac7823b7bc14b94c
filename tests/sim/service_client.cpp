/*
 * Drives the simulated service over TLS the way a client would, to test the service's replies.
 * ServiceUnderTest owns the service and a server that uses its handler, writes the server's CA
 * certificate into dir_, and sends each HTTPS request through tlsExchange verified against that
 * file. logIn chains the uuid request, login confirmation, poll, redirect page and webwxinit,
 * collecting credentials and cookies for the body builders and request helpers. syncKeyOf turns a
 * webwxsync reply's key list into the query and JSON forms that syncCheck and sync take next.
 */
#include "service_client.h"

#include <stdexcept>

#include "text/json_reader.h"
#include "text/text_ops.h"
#include "raw_client.h"

namespace velmo::simtest {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view cgi = "/cgi-bin/mmwebwx-bin/";
// One fixed device ID appears in every body and in the sync check query.
constexpr std::string_view deviceId = "e123451234512345";

std::string between(std::string_view text, std::string_view left, std::string_view right) {
    return textBetween(text, left, right);
}

// A reply counts as complete only with a blank line after the head and a Content-Length equal to
// the body size, so a truncated reply or one without the header is incomplete; a non-numeric
// length makes stoul throw.
HttpReply parse(std::string raw) {
    HttpReply reply;
    const ReplyParts parts = splitReply(raw);
    reply.statusLine = parts.statusLine;
    reply.headerLines = parts.headerLines;
    reply.body = parts.body;
    reply.raw = std::move(raw);
    const std::string length = reply.header("Content-Length");
    reply.complete = parts.complete && !length.empty() && std::stoul(length) == reply.body.size();
    return reply;
}

}  // namespace

// Names are compared case-insensitively and values trimmed, so "Set-Cookie:", "set-cookie:" and
// "SET-COOKIE:" lines are all returned, in the order received; lines without a colon are skipped.
std::vector<std::string> HttpReply::headers(std::string_view name) const {
    std::vector<std::string> values;
    for (const std::string& line : headerLines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || toLowerAscii(line.substr(0, colon)) != toLowerAscii(name)) continue;
        values.emplace_back(trimSpaces(std::string_view(line).substr(colon + 1)));
    }
    return values;
}

// Returns the first match, or an empty string when the header is absent.
std::string HttpReply::header(std::string_view name) const {
    const auto values = headers(name);
    return values.empty() ? std::string() : values.front();
}

// Shortens the login poll and sync check holds to 300 ms, so tests that reach a held poll wait
// less.
SimServiceOptions quickOptions() {
    SimServiceOptions options;
    options.loginPollHold = 300ms;
    options.syncCheckHold = 300ms;
    options.contactPageSize = 5000;
    return options;
}

// The CA file must be written before any exchange, since it is the only trust anchor tlsExchange
// loads.
ServiceUnderTest::ServiceUnderTest(SimServiceOptions options, SimScenario scenario)
    : service_(std::move(scenario), std::move(options)) {
    server_.setHandler(service_.handler());
    caFile_ = (dir_.path() / "ca.pem").string();
    server_.certificates().writeCaFile(caFile_);
}

// host is both the name the certificate is verified against and, through get and post, the Host
// header; a failed verification throws with OpenSSL's reason.
HttpReply ServiceUnderTest::exchange(std::string_view host, std::string_view request) {
    const TlsOutcome outcome = tlsExchange(server_.tlsPort(), caFile_, std::string(host), request);
    if (!outcome.verified) throw std::runtime_error("TLS to " + std::string(host) + ": " + outcome.verifyError);
    return parse(outcome.reply);
}

// A Cookie header is sent only when cookies is non-empty; GET sends no Content-Length.
HttpReply ServiceUnderTest::get(std::string_view host, std::string_view target, std::string_view cookies) {
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) +
                          "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n";
    if (!cookies.empty()) request += "Cookie: " + std::string(cookies) + "\r\n";
    request += "\r\n";
    return exchange(host, request);
}

HttpReply ServiceUnderTest::post(std::string_view host, std::string_view target, std::string_view body,
                                 std::string_view cookies) {
    std::string request = "POST " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) +
                          "\r\nAccept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    if (!cookies.empty()) request += "Cookie: " + std::string(cookies) + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    return exchange(host, request);
}

// Goes to the plain port without TLS, still parsed with the same completeness rule.
HttpReply ServiceUnderTest::plainGet(std::string_view host, std::string_view target) {
    return parse(plainExchange(server_.plainPort(),
                               "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n"));
}

std::string ServiceUnderTest::requestUuid() {
    const HttpReply reply =
        get(loginHost(), "/jslogin?appid=" + options().appId +
                             "&redirect_uri=https%3A%2F%2Fwx.qq.com%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage"
                             "&fun=new&lang=zh_CN&_=1700000000123");
    // Takes the quoted value after 'uuid = "' in the reply body.
    return between(reply.body, "uuid = \"", "\"");
}

LoggedIn ServiceUnderTest::logIn() {
    const std::string uuid = requestUuid();
    // Throws unless the service reports a login to confirm; the poll after it expects the
    // redirect.
    if (!service_.confirmLogin()) throw std::runtime_error("no QR code to confirm");
    const HttpReply poll = get(loginHost(), std::string(cgi) + "login?uuid=" + uuid + "&tip=1&_=1700000000456");
    const std::string redirect = between(poll.body, "redirect_uri=\"", "\"");
    const std::string prefix = "https://" + webHost();
    if (!redirect.starts_with(prefix)) throw std::runtime_error("no redirect in " + poll.body);
    const HttpReply page = get(webHost(), redirect.substr(prefix.size()));

    LoggedIn session;
    session.uin = between(page.body, "<wxuin>", "</wxuin>");
    session.sid = between(page.body, "<wxsid>", "</wxsid>");
    session.skey = between(page.body, "<skey>", "</skey>");
    session.passTicket = between(page.body, "<pass_ticket>", "</pass_ticket>");
    // Each Set-Cookie value is cut at its first ';' to drop the attributes, and the name=value
    // pairs are joined with "; " into one Cookie header value.
    for (const std::string& cookie : page.headers("Set-Cookie")) {
        if (!session.cookies.empty()) session.cookies += "; ";
        session.cookies += cookie.substr(0, cookie.find(';'));
    }
    const HttpReply init =
        post(webHost(), std::string(cgi) + "webwxinit?r=1700000000789", initBody(session), session.cookies);
    session.initReply = init.body;
    const JsonReader json = JsonReader::fromUtf8(init.body);
    // The raw JSON value keeps its quotes, which are stripped to get the plain user name.
    session.selfUserName = replaceAll(json["User.UserName"].rawUtf8(), "\"", "");
    return session;
}

// The init body sends Uin quoted and Skey empty, while baseRequest sends Uin as a number along
// with the real skey.
std::string ServiceUnderTest::initBody(const LoggedIn& session) {
    return R"({"BaseRequest":{"Uin":")" + session.uin + R"(","Sid":")" + session.sid + R"(","Skey":"","DeviceID":")" +
           std::string(deviceId) + R"("}})";
}

std::string ServiceUnderTest::baseRequest(const LoggedIn& session) {
    return R"("BaseRequest":{"Uin":)" + session.uin + R"(,"Sid":")" + session.sid + R"(","Skey":")" + session.skey +
           R"(","DeviceID":")" + std::string(deviceId) + R"("})";
}

// The same spaced layout as the client's sync body, so the list form from syncKeyOf fits between
// the brackets; rr is fixed.
std::string ServiceUnderTest::syncBody(const LoggedIn& session, std::string_view syncKeyList, std::size_t count) {
    return R"({"BaseRequest": {"Uin": )" + session.uin + R"(,"Sid": ")" + session.sid + R"(","Skey": ")" +
           session.skey + R"(","DeviceID": ")" + std::string(deviceId) + R"("},"SyncKey": {"Count": )" +
           std::to_string(count) + R"(,"List": [)" + std::string(syncKeyList) + R"(]},"rr": 1700000001234})";
}

std::string ServiceUnderTest::sendBody(const LoggedIn& session, std::string_view to, std::string_view content) {
    // content, to and the user name are inserted without JSON escaping, so callers pass text with
    // no quotes or backslashes.
    return "{" + baseRequest(session) + R"(,"Msg":{"Type":1,"Content":")" + std::string(content) +
           R"(","FromUserName":")" + session.selfUserName + R"(","ToUserName":")" + std::string(to) +
           R"(","LocalID":"17000000001231234","ClientMsgId":"17000000001231234"},"Scene":0})";
}

std::string ServiceUnderTest::remarkBody(const LoggedIn& session, std::string_view userName, std::string_view remark) {
    return R"({"UserName":")" + std::string(userName) + R"(","CmdId":2,"RemarkName":")" + std::string(remark) +
           R"(",)" + baseRequest(session) + "}";
}

HttpReply ServiceUnderTest::sendText(const LoggedIn& session, std::string_view to, std::string_view content) {
    return post(webHost(), std::string(cgi) + "webwxsendmsg?pass_ticket=" + session.passTicket,
                sendBody(session, to, content), session.cookies);
}

HttpReply ServiceUnderTest::setRemark(const LoggedIn& session, std::string_view userName, std::string_view remark) {
    return post(webHost(), std::string(cgi) + "webwxoplog?lang=zh_CN&pass_ticket=" + session.passTicket,
                remarkBody(session, userName, remark), session.cookies);
}

// skey and sid are percent-encoded in the query, while syncKeyQuery goes in as given, since it
// already holds %7C; sync below sends sid and skey unencoded.
HttpReply ServiceUnderTest::syncCheck(const LoggedIn& session, std::string_view syncKeyQuery) {
    return get(pushHost(),
               std::string(cgi) + "synccheck?r=1700000001234&skey=" + percentEncodeAll(session.skey) +
                   "&sid=" + percentEncodeAll(session.sid) + "&uin=" + session.uin +
                   "&deviceid=" + std::string(deviceId) + "&synckey=" + std::string(syncKeyQuery) + "&_=1700000001235",
               session.cookies);
}

HttpReply ServiceUnderTest::sync(const LoggedIn& session, std::string_view syncKeyList, std::size_t count) {
    return post(webHost(), std::string(cgi) + "webwxsync?sid=" + session.sid + "&skey=" + session.skey,
                syncBody(session, syncKeyList, count), session.cookies);
}

// For a list with pairs (1, 101) and (2, 101), this gives count 2, the query 1_101%7C2_101 and the
// list {"Key": 1,"Val": 101},{"Key": 2,"Val": 101}; pairs keeps each key and value as raw text.
SyncKeyForms syncKeyOf(std::string_view reply) {
    SyncKeyForms forms;
    const JsonReader json = JsonReader::fromUtf8(reply);
    const JsonNode list = json["SyncKey.List"];
    forms.count = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string key(list.at(i)["Key"].rawUtf8());
        const std::string value(list.at(i)["Val"].rawUtf8());
        forms.pairs.emplace_back(key, value);
        if (i > 0) {
            forms.query += "%7C";
            forms.list += ",";
        }
        forms.query += key + "_" + value;
        forms.list += R"({"Key": )" + key + R"(,"Val": )" + value + "}";
    }
    return forms;
}

// Escapes each byte outside ASCII letters, digits, '-' and '.' as %XX in uppercase hex, high
// nibble first: '@' (0x40) becomes %40 and '_' (0x5F) becomes %5F.
std::string percentEncodeAll(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned copy keeps the shifts and the hex index within 0..15 for bytes above 0x7F,
        // which fall through to the escaping branch.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace velmo::simtest
