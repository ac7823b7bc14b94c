/*
 * Drives HttpRequestEngine and WebClient against a simulated service whose answers come from
 * engineTestRoute. Each test then inspects both the returned HttpReply and the request the
 * simulated server recorded. The fixture makes one SimEnvironment per test that reaches the engine
 * test host and an unlisted host; lastRequest reads what the server last received. The tests cover
 * the header block sent, bodies by method, cookie merging with and without a jar, header size
 * limits, stops and time limits, redirects that must not fall to plain HTTP, trust by CA file,
 * connection reuse on a thread and the failure kinds reported. ShortRequestLimits replaces the
 * limits that requestLimits() returns for one scope only, so every request made while it lives
 * runs under the short limits.
 */
#include "http/request_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "text/code_pages.h"
#include "http/cookie_jar.h"
#include "http/request_headers.h"
#include "text/text_files.h"
#include "http/web_client.h"
#include "support/engine_test_routes.h"
#include "support/prompt_bound.h"
#include "support/sim_environment.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

const std::string kBase = "https://engine.velmo.test";
// Reaches the simulated service, but its certificate does not name this host.
const std::string kUnlistedHost = "unlisted.example.org";

class RequestEngine : public ::testing::Test {
protected:
    // Every request the server receives is answered by engineTestRoute, so each path used below
    // names one of its routes.
    RequestEngine() : sim_({std::string(engineTestHost), kUnlistedHost}) { sim_.server().setHandler(engineTestRoute); }

    // Returns a default SimRequest when nothing was received, so a test whose request never
    // reached the server compares against empty fields instead of reading past an empty vector.
    SimRequest lastRequest() {
        const auto requests = sim_.server().requests();
        return requests.empty() ? SimRequest{} : requests.back();
    }

    test::SimEnvironment sim_;
};

// The cookies go out exactly as the jar stores them, with no space after ';'. The Referer repeats
// the full URL with its query, and Content-Type is sent even on a GET.
TEST_F(RequestEngine, SendsTheWebPagesHeaderBlockByteForByte) {
    CookieJar jar;
    jar.replace("a=1;b=2;");
    const HttpReply reply = HttpRequestEngine({.url = kBase + "/echo?x=1&Y=2", .cookies = &jar});
    EXPECT_EQ(reply.body, "GET\n");
    const SimRequest sent = lastRequest();
    EXPECT_TRUE(sent.tls);
    EXPECT_EQ(sent.requestLine, "GET /echo?x=1&Y=2 HTTP/1.1");
    // Order, spelling and case are all compared, so any reordered, added or renamed header fails
    // here.
    EXPECT_EQ(sent.headerBlock,
              "Host: engine.velmo.test\r\n"
              "User-Agent: " + std::string(kDefaultUserAgent) + "\r\n"
              "Accept: */*\r\n"
              "Referer: https://engine.velmo.test/echo?x=1&Y=2\r\n"
              "Accept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Cookie: a=1;b=2;");
}

TEST_F(RequestEngine, SendsABodyOnlyWithPost) {
    struct Case {
        const char* what;
        int method;
        std::string body;
        const char* sentMethod;
        const char* sentBody;
        const char* contentLength;
    };
    // httpMethodFromNumber gives POST for 1 and HEAD for 2, while 0, 5 and -1 all give GET. Only
    // POST sends its body and a Content-Length, so an empty POST still sends 'Content-Length: 0'.
    // The echo route answers the method and body, and a HEAD reply body is empty.
    for (const auto& c : {
             Case{"GET ignores the body", 0, "ignored", "GET", "", ""},
             Case{"a number above 2 is GET", 5, "ignored", "GET", "", ""},
             Case{"a negative number is GET", -1, "", "GET", "", ""},
             Case{"POST sends it", 1, "{\"a\":1}", "POST", "{\"a\":1}", "7"},
             Case{"POST of nothing sends an empty body", 1, "", "POST", "", "0"},
             Case{"HEAD sends and reads none", 2, "ignored", "HEAD", "", ""},
         }) {
        const HttpReply reply =
            HttpRequestEngine({.url = kBase + "/echo", .method = httpMethodFromNumber(c.method), .bodyText = c.body});
        const SimRequest sent = lastRequest();
        EXPECT_EQ(sent.method, c.sentMethod) << c.what;
        EXPECT_EQ(sent.body, c.sentBody) << c.what;
        EXPECT_EQ(sent.header("Content-Length"), c.contentLength) << c.what;
        EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded") << c.what;
        EXPECT_FALSE(sent.hasHeader("Expect")) << c.what;
        EXPECT_EQ(reply.body, c.method == 2 ? "" : std::string(c.sentMethod) + "\n" + c.sentBody) << c.what;
    }
}

// The string is built with an explicit length of 3, so its zero byte stays inside it. bodyBytes
// takes precedence over bodyText, and all three bytes must reach the server.
TEST_F(RequestEngine, BodyBytesWinOverBodyTextAndKeepZeroBytes) {
    const std::string bytes("a\0b", 3);
    HttpRequestEngine({.url = kBase + "/echo", .method = HttpMethod::post, .bodyText = "text", .bodyBytes = bytes});
    EXPECT_EQ(lastRequest().body, bytes);
}

// extraHeaders is a CRLF-separated block. The server reads its User-Agent and Accept values in
// place of the defaults, and a header with nothing after the colon is still sent.
TEST_F(RequestEngine, ExtraHeadersAndTheirUserAgentGoOut) {
    HttpRequestEngine({.url = kBase + "/echo", .extraHeaders = "User-Agent: Agent/2\r\nAccept: text/plain\r\nX-Empty:"});
    const SimRequest sent = lastRequest();
    EXPECT_EQ(sent.header("User-Agent"), "Agent/2");
    EXPECT_EQ(sent.header("Accept"), "text/plain");
    EXPECT_TRUE(sent.hasHeader("X-Empty"));
}

// /set-cookies sends wxsid, wxuin and webwx_data_ticket. wxsid keeps its place with value 'abc
// 123' stripped to 'abc123', and the other two are appended in received order. 'gSdA8=xyz' keeps
// its second '=', and receivedCookies equals the merged jar. The next request removes wxsid.
TEST_F(RequestEngine, MergesReceivedCookiesIntoASuppliedJar) {
    CookieJar jar;
    jar.replace("x=0; wxsid=old;");
    const HttpReply reply = HttpRequestEngine({.url = kBase + "/set-cookies", .cookies = &jar});
    EXPECT_EQ(jar.text(), "x=0;wxsid=abc123;wxuin=1234567890;webwx_data_ticket=gSdA8=xyz;");
    EXPECT_EQ(reply.receivedCookies, jar.text());
    EXPECT_NE(reply.rawHeaders.find("\r\nSet-Cookie: webwx_data_ticket"), std::string::npos);

    HttpRequestEngine({.url = kBase + "/delete-cookie", .cookies = &jar});
    EXPECT_EQ(jar.text(), "x=0;wxuin=1234567890;webwx_data_ticket=gSdA8=xyz;");
}

// An empty jar sends no Cookie header at all. The received items land in their header order, with
// wxsid last, unlike the previous test where the jar already held it first.
TEST_F(RequestEngine, AnEmptySuppliedJarSendsNoCookieLineAndReceivesInJarForm) {
    CookieJar jar;
    HttpRequestEngine({.url = kBase + "/set-cookies", .cookies = &jar});
    EXPECT_FALSE(lastRequest().hasHeader("Cookie"));
    EXPECT_EQ(jar.text(), "wxuin=1234567890;webwx_data_ticket=gSdA8=xyz;wxsid=abc123;");
}

// Without a jar, receivedCookies is the plain '; ' list with spaces inside values kept ('abc
// 123'), and a reply setting nothing gives an empty string. The same host over plain http gets no
// Cookie header.
TEST_F(RequestEngine, WithoutAJarGivesThePlainReceivedList) {
    const HttpReply reply = HttpRequestEngine({.url = kBase + "/set-cookies"});
    EXPECT_EQ(reply.receivedCookies, "wxuin=1234567890; webwx_data_ticket=gSdA8=xyz; wxsid=abc 123");
    EXPECT_EQ(HttpRequestEngine({.url = kBase + "/echo"}).receivedCookies, "");
    HttpRequestEngine({.url = kBase + "/echo"});
    EXPECT_NE(lastRequest().header("Cookie").find("wxsid="), std::string::npos);  // kept for the next request
    // The session's cookies never go out in clear.
    HttpRequestEngine({.url = "http://engine.velmo.test/echo"});
    EXPECT_FALSE(lastRequest().hasHeader("Cookie"));
}

// rawHeaders holds the last reply's status line and headers, each ending in CRLF, without the
// blank line after them. Followed, it is the 200 from /echo. With noRedirect it is the 302 itself,
// whose hop=1 cookie is still reported. A 301 without Location keeps its own body and cookie.
TEST_F(RequestEngine, ReadsTheHeadersOfTheLastReply) {
    const HttpReply followed = HttpRequestEngine({.url = kBase + "/redirect?to=/echo&code=302"});
    EXPECT_EQ(followed.body, "GET\n");
    EXPECT_TRUE(followed.rawHeaders.starts_with("HTTP/1.1 200"));
    EXPECT_NE(followed.rawHeaders.find("X-Echo: 1\r\n"), std::string::npos);
    EXPECT_TRUE(followed.rawHeaders.ends_with("\r\n"));
    EXPECT_EQ(followed.rawHeaders.find("\r\n\r\n"), std::string::npos);

    const HttpReply held = HttpRequestEngine({.url = kBase + "/redirect?to=/echo&code=302", .noRedirect = true});
    EXPECT_TRUE(held.rawHeaders.starts_with("HTTP/1.1 302"));
    EXPECT_EQ(held.receivedCookies, "hop=1");

    // A redirect without a place to go is returned as it is.
    const HttpReply nowhere = HttpRequestEngine({.url = kBase + "/redirect-no-location"});
    EXPECT_TRUE(nowhere.rawHeaders.starts_with("HTTP/1.1 301"));
    EXPECT_EQ(nowhere.body, "<html>moved</html>");
    EXPECT_EQ(nowhere.receivedCookies, "moved=1");
}

// Blocks of up to 4999 bytes are read. From 5000 bytes on, rawHeaders is empty and no cookies are
// collected. A supplied jar is still merged with nothing, so 'a = 1;' becomes 'a=1;'.
TEST_F(RequestEngine, AHeaderBlockThatDoesNotFitFiveThousandBytesGivesNoCookies) {
    // The original buffer held 5000 bytes with the terminating zero.
    struct Case {
        int size;
        const char* cookies;
    };
    for (const auto& c : {Case{4999, "sized=1"}, Case{5000, ""}, Case{8000, ""}}) {
        const HttpReply reply = HttpRequestEngine({.url = kBase + "/headers-of-size?n=" + std::to_string(c.size)});
        EXPECT_EQ(reply.receivedCookies, c.cookies) << c.size;
        EXPECT_EQ(reply.rawHeaders.empty(), c.size >= 5000) << c.size;
    }
    CookieJar jar;
    jar.replace("a = 1;");
    HttpRequestEngine({.url = kBase + "/big-headers", .cookies = &jar});
    EXPECT_EQ(jar.text(), "a=1;");  // only its spaces are lost
}

// Bodies are byte strings: 'abc\0def' keeps all 7 bytes. The 3 MiB body (3u << 20 = 3145728 bytes)
// arrives whole, checked every 4099th byte against the route's pattern of byte i equal to i % 256.
TEST_F(RequestEngine, ReturnsWholeBodiesWhateverTheyHold) {
    EXPECT_EQ(HttpRequestEngine({.url = kBase + "/zero-byte"}).body, std::string("abc\0def", 7));
    const Bytes big = HttpRequestEngine({.url = kBase + "/big-body?mb=3"}).body;
    ASSERT_EQ(big.size(), 3u << 20);
    for (std::size_t i = 0; i < big.size(); i += 4099) ASSERT_EQ(static_cast<unsigned char>(big[i]), i % 256) << i;
}

// The stopper stores the moment it stops, as a steady_clock tick count in an atomic, so the main
// thread can measure from it. The request must return within test::promptly(2s) of that moment
// with an empty body and no failure kind. The jar keeps its spaces because no merge runs.
TEST_F(RequestEngine, AStopAbandonsAPendingRequestAtOnce) {
    // The process's first request reads the trust store, which no stop interrupts.
    ASSERT_FALSE(HttpRequestEngine({.url = kBase + "/binary"}).body.empty());
    std::stop_source stop;
    std::atomic<std::chrono::steady_clock::rep> stoppedAt{0};
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        stop.request_stop();
    });
    CookieJar jar;
    jar.replace("a = 1;");
    const HttpReply reply = HttpRequestEngine({.url = kBase + "/slow?ms=30000", .cookies = &jar}, stop.get_token());
    const std::chrono::steady_clock::time_point stopped{std::chrono::steady_clock::duration(stoppedAt.load())};
    // Unstopped, the request would last until the silence limit ends it, 15 s on;
    // a loaded machine may take a while to run the stopped thread.
    // bench/stop_latency_bench measures the latency itself.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, test::promptly(2s));
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(reply.failure.kind, RequestFailureKind::none);  // the host did nothing wrong
    EXPECT_EQ(jar.text(), "a = 1;");  // a stopped request changes nothing
}

// finishAfterStop gives a stopped request that long to get its reply. /slow?ms=600 answers inside
// a 10 s grace and keeps 'slow', while /slow?ms=30000 outlasts a 300 ms grace and gives an empty
// body; neither counts as a failure. The stopper waits until the server has recorded the request,
// so the stop lands after it was sent.
TEST_F(RequestEngine, AStoppedRequestGivenTimeToFinishKeepsAReplyThatComesInThatTime) {
    ASSERT_FALSE(HttpRequestEngine({.url = kBase + "/binary"}).body.empty());
    struct Case {
        const char* what;
        std::string path;
        std::chrono::milliseconds finishAfterStop;
        std::string body;
    };
    for (const auto& c : {Case{"a reply within the time", "/slow?ms=600", 10s, "slow"},
                          Case{"a reply after it", "/slow?ms=30000", 300ms, ""}}) {
        const std::size_t before = sim_.server().requests().size();
        std::stop_source stop;
        std::jthread stopper([&] {
            if (sim_.server().waitForRequests(before + 1, 10s)) stop.request_stop();
        });
        const auto start = std::chrono::steady_clock::now();
        const HttpReply reply =
            HttpRequestEngine({.url = kBase + c.path, .finishAfterStop = c.finishAfterStop}, stop.get_token());
        EXPECT_EQ(reply.body, c.body) << c.what;
        EXPECT_EQ(reply.failure.kind, RequestFailureKind::none) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::promptly(3s)) << c.what;
    }
}

// A redirect from https to http must be refused before any plain request goes out, leaving an
// empty body. Every other pairing is followed, and a plain request appears only when the starting
// URL is http.
TEST_F(RequestEngine, ARedirectFromHttpsNeverLeadsToPlainHttp) {
    struct Case {
        std::string from;
        std::string to;
        Bytes body;
        bool plainRequestSeen;
    };
    const std::string plain = "http://engine.velmo.test";
    for (const auto& c : {Case{kBase, plain + "/echo", "", false}, Case{kBase, kBase + "/echo", "GET\n", false},
                          Case{plain, kBase + "/echo", "GET\n", true}, Case{plain, plain + "/echo", "GET\n", true}}) {
        // Cleared per case so plainSeen sees only this case's requests.
        sim_.server().clearRequests();
        const HttpReply reply =
            HttpRequestEngine({.url = c.from + "/redirect?sid=s1&skey=k1&to=" + c.to});
        EXPECT_EQ(reply.body, c.body) << c.from << " -> " << c.to;
        bool plainSeen = false;
        for (const auto& request : sim_.server().requests()) plainSeen = plainSeen || !request.tls;
        EXPECT_EQ(plainSeen, c.plainRequestSeen) << c.from << " -> " << c.to;
    }
}

// Limits made short for a test, and the usual ones again afterwards.
class ShortRequestLimits {
public:
    // Saves the current limits before installing the short ones, and the destructor restores them,
    // so the short limits last exactly as long as this object.
    explicit ShortRequestLimits(const RequestLimits& limits) : saved_(requestLimits()) { setRequestLimits(limits); }
    ~ShortRequestLimits() { setRequestLimits(saved_); }

private:
    RequestLimits saved_;
};

// With silence 1 s, long-poll silence 2.5 s and a 2 MiB cap, a request kept waiting 20 s times
// out, with or without longPoll. A long poll answered at 1.8 s still gets its 4-byte 'slow'. A 3
// MiB body fails as 'other' and is discarded, while 1 MiB (1 << 20 bytes) passes whole.
TEST_F(RequestEngine, EveryRequestEndsWithinItsLimits) {
    struct Case {
        const char* what;
        std::string path;
        bool longPoll;
        std::size_t bodySize;
        RequestFailureKind failure;
    };
    using enum RequestFailureKind;
    const ShortRequestLimits limits(
        {.total = 5000ms, .silence = 1000ms, .longPollSilence = 2500ms, .maxReplyBytes = std::size_t{2} << 20});
    for (const auto& c : {
             Case{"silence", "/slow?ms=20000", false, 0, timedOut},
             Case{"a long poll's silence", "/slow?ms=20000", true, 0, timedOut},
             Case{"a long poll answering in time", "/slow?ms=1800", true, 4, none},
             Case{"a reply over the size cap", "/big-body?mb=3", false, 0, other},
             Case{"a reply under it", "/big-body?mb=1", false, std::size_t{1} << 20, none},
         }) {
        const auto start = std::chrono::steady_clock::now();
        const HttpReply reply = HttpRequestEngine({.url = kBase + c.path, .longPoll = c.longPoll});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.what;
        EXPECT_EQ(reply.body.size(), c.bodySize) << c.what;
        EXPECT_EQ(reply.failure.kind, c.failure) << c.what;
    }
}

// A 300 ms timeLimit ends an exchange with a host silent for 30 s as timedOut. A 5 s limit lets a
// reply after 100 ms through, here over plain http.
TEST_F(RequestEngine, ATimeLimitEndsAnExchangeThatTakesLonger) {
    struct Case {
        const char* what;
        std::chrono::milliseconds limit;
        int replyAfterMs;
        Bytes body;
        RequestFailureKind failure;
    };
    for (const auto& c : {Case{"a silent host", 300ms, 30000, "", RequestFailureKind::timedOut},
                          Case{"a reply in time", 5000ms, 100, "slow", RequestFailureKind::none}}) {
        const auto start = std::chrono::steady_clock::now();
        const HttpReply reply = HttpRequestEngine(
            {.url = "http://engine.velmo.test/slow?ms=" + std::to_string(c.replyAfterMs), .timeLimit = c.limit});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.what;
        EXPECT_EQ(reply.body, c.body) << c.what;
        EXPECT_EQ(reply.failure.kind, c.failure) << c.what;
    }
}

// Every failure gives an empty body and empty raw headers, names the host concerned, and leaves
// the jar only stripped of spaces. A close before or during the reply is connectionLost, a refused
// port or unknown name is cannotConnect, a certificate for another name is badCertificate, and a
// redirect to plain http is other.
TEST_F(RequestEngine, FailuresGiveAnEmptyReplyAndSayWhatFailedWhere) {
    struct Case {
        const char* what;
        std::string url;
        RequestFailureKind failure;
        std::string host;
    };
    using enum RequestFailureKind;
    for (const auto& c : {
             Case{"connection closed without a reply", kBase + "/drop", connectionLost, "engine.velmo.test"},
             Case{"connection dropped in the body", kBase + "/drop-mid-body", connectionLost, "engine.velmo.test"},
             Case{"refused", "https://127.0.0.1:1/echo", cannotConnect, "127.0.0.1"},
             Case{"unknown host", "https://no-such-host.invalid/echo", cannotConnect, "no-such-host.invalid"},
             Case{"certificate for another name", "https://" + kUnlistedHost + "/echo", badCertificate, kUnlistedHost},
             Case{"redirect to plain HTTP", kBase + "/redirect?to=http://engine.velmo.test/echo", other,
                  "engine.velmo.test"},
         }) {
        CookieJar jar;
        jar.replace("a = 1;");
        const HttpReply reply = HttpRequestEngine({.url = c.url, .cookies = &jar});
        EXPECT_TRUE(reply.body.empty()) << c.what;
        EXPECT_TRUE(reply.rawHeaders.empty()) << c.what;
        EXPECT_EQ(jar.text(), "a=1;") << c.what;
        EXPECT_EQ(reply.failure.kind, c.failure) << c.what;
        EXPECT_EQ(reply.failure.host, c.host) << c.what;
    }
    EXPECT_EQ(HttpRequestEngine({.url = kBase + "/echo"}).failure.kind, none);
}

// With VELMO_CA_FILE empty, no authority is added, and the simulated service's certificate is
// refused with badCertificate.
TEST_F(RequestEngine, TrustsOnlyTheAddedAuthority) {
    test::ScopedEnvironment noExtraTrust("VELMO_CA_FILE", "");
    const HttpReply reply = HttpRequestEngine({.url = kBase + "/echo"});
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(reply.failure.kind, RequestFailureKind::badCertificate);
}

// A second simulated server with an authority of its own, reached under the same host name.
class OtherAuthority {
public:
    // dir_ is declared before server_, so the directory exists when its authority's PEM file is
    // written here. connectTo gives the VELMO_CONNECT_TO value that sends the engine test host to
    // this server.
    OtherAuthority() : server_({std::string(engineTestHost)}) {
        server_.setHandler(engineTestRoute);
        server_.certificates().writeCaFile(caFile());
    }
    std::string caFile() const { return (dir_.path() / "other-ca.pem").string(); }
    std::string connectTo() const { return server_.connectToSetting({std::string(engineTestHost)}); }

private:
    test::TempDir dir_;
    SimServer server_;
};

// Rows come in pairs so each answer is checked again on the kept store. VELMO_CONNECT_TO chooses
// which server the host reaches. Switching VELMO_CA_FILE to the other authority must admit its
// server and also drop trust in the first until the first file is set again.
TEST_F(RequestEngine, TrustFollowsTheCaFileSettingOnceTheStoreIsKept) {
    const std::string ownCa = sim_.caFile();
    const std::string ownServer = sim_.server().connectToSetting({std::string(engineTestHost)});
    const OtherAuthority other;
    struct Case {
        const char* what;
        std::string caFile;
        std::string connectTo;
        bool trusted;
    };
    // Each setting is met twice, so the second request runs on the kept store.
    for (const auto& c : {
             Case{"own authority", ownCa, ownServer, true},
             Case{"own authority again", ownCa, ownServer, true},
             Case{"a server of an authority not trusted", ownCa, other.connectTo(), false},
             Case{"still not trusted", ownCa, other.connectTo(), false},
             Case{"the other authority once it is set", other.caFile(), other.connectTo(), true},
             Case{"not the first any more", other.caFile(), ownServer, false},
             Case{"the first set again", ownCa, ownServer, true},
         }) {
        test::ScopedEnvironment trust("VELMO_CA_FILE", c.caFile);
        test::ScopedEnvironment route("VELMO_CONNECT_TO", c.connectTo);
        EXPECT_EQ(HttpRequestEngine({.url = kBase + "/echo"}).body, c.trusted ? "GET\n" : "") << c.what;
    }
}

TEST_F(RequestEngine, PlainHttpUsesThePlainPort) {
    EXPECT_EQ(HttpRequestEngine({.url = "http://engine.velmo.test/echo"}).body, "GET\n");
    EXPECT_FALSE(lastRequest().tls);
    EXPECT_EQ(HttpRequestEngine({.url = "HTTPS://ENGINE.velmo.test/echo"}).body, "GET\n");
    EXPECT_TRUE(lastRequest().tls);
}

// On one thread, a repeated GET and a POST reuse the first HTTPS connection, and a plain http
// request opens its own. The next HTTPS request then returns to the kept one.
TEST_F(RequestEngine, KeepsTheConnectionForTheThreadsNextRequestsToTheHost) {
    CookieJar jar;
    jar.replace("a=1;");
    const HttpRequest get{.url = kBase + "/echo?x=1", .cookies = &jar};
    HttpRequestEngine(get);
    const SimRequest first = lastRequest();
    struct Case {
        const char* what;
        HttpRequest request;
        bool sameConnection;
    };
    for (const auto& c : {
             Case{"the same request again", get, true},
             Case{"a POST", {.url = kBase + "/echo", .method = HttpMethod::post, .bodyText = "{}"}, true},
             Case{"plain HTTP, a connection of its own", {.url = "http://engine.velmo.test/echo"}, false},
             Case{"after it, the same host over HTTPS", get, true},
         }) {
        EXPECT_EQ(HttpRequestEngine(c.request).failure.kind, RequestFailureKind::none) << c.what;
        EXPECT_EQ(lastRequest().connection == first.connection, c.sameConnection) << c.what;
    }
    // A kept connection changes no byte of what is sent.
    EXPECT_EQ(lastRequest().requestLine, first.requestLine);
    EXPECT_EQ(lastRequest().headerBlock, first.headerBlock);
}

// The long poll raises connectionsOpened by 1 while its reply is still pending. After the stop, a
// new thread makes two requests and adds only 1 more, because the second reuses the first's
// connection, giving before + 2.
TEST_F(RequestEngine, CountsAConnectionWhenItOpensAndNoneWhenOneIsKept) {
    const std::uint64_t before = connectionsOpened();
    const std::size_t received = sim_.server().requests().size();
    std::stop_source stop;
    // A long poll on a thread of its own, so on a connection of its own.
    std::jthread poll([&] { HttpRequestEngine({.url = kBase + "/slow?ms=30000"}, stop.get_token()); });
    ASSERT_TRUE(sim_.server().waitForRequests(received + 1, 10s));
    // Its reply is still to come: the connection counts from the moment it was made.
    EXPECT_EQ(connectionsOpened(), before + 1);
    stop.request_stop();
    poll.join();
    std::jthread([] {
        HttpRequestEngine({.url = kBase + "/echo"});
        HttpRequestEngine({.url = kBase + "/echo?again"});
    }).join();
    EXPECT_EQ(connectionsOpened(), before + 2);
}

// Each case runs a good /echo, then a request that stalls, comes late, overflows, drops or is
// stopped. A further /echo must still answer 'GET\n' over a connection other than the one the bad
// request used.
TEST_F(RequestEngine, NoConnectionIsKeptAfterAFailedCutShortOrStoppedReply) {
    struct Case {
        const char* what;
        std::string path;
        bool stop;
        RequestFailureKind failure;
    };
    using enum RequestFailureKind;
    for (const auto& c : {
             Case{"a reply that stalls halfway", "/stall-mid-body", false, timedOut},
             Case{"a reply that comes too late", "/slow?ms=5000", false, timedOut},
             Case{"a reply over the size cap", "/big-body?mb=3", false, other},
             Case{"a reply dropped halfway", "/drop-mid-body", false, connectionLost},
             Case{"a stopped request", "/slow?ms=5000", true, none},
         }) {
        ASSERT_EQ(HttpRequestEngine({.url = kBase + "/echo"}).body, "GET\n") << c.what;
        const std::size_t before = sim_.server().requests().size();
        std::stop_source stop;
        // The stopper waits only when the case asks for a stop; otherwise it ends at once, and
        // jthread joins it at the end of the loop body.
        std::jthread stopper([&] {
            if (c.stop && sim_.server().waitForRequests(before + 1, 10s)) stop.request_stop();
        });
        {
            // Short limits for the failing request alone: the others may take their time on a busy machine.
            const ShortRequestLimits limits({.total = 20000ms,
                                             .silence = 1000ms,
                                             .longPollSilence = 1000ms,
                                             .maxReplyBytes = std::size_t{2} << 20});
            EXPECT_EQ(HttpRequestEngine({.url = kBase + c.path}, stop.get_token()).failure.kind, c.failure) << c.what;
        }
        const SimRequest failed = lastRequest();
        // Whatever the host still sends for the failed request must not be read as this one's reply.
        EXPECT_EQ(HttpRequestEngine({.url = kBase + "/echo"}).body, "GET\n") << c.what;
        EXPECT_NE(lastRequest().connection, failed.connection) << c.what;
    }
}

// client() builds a WebClient on the fixture's jar and cookieFile(), so any masked copy a request
// saves lands there.
class WebClientTexts : public RequestEngine {
protected:
    test::TempDir dir_;
    CookieJar jar_;
    std::filesystem::path cookieFile() const { return dir_.path() / "cookie.txt"; }
    WebClient client() { return WebClient(jar_, cookieFile()); }
};

// httpGetText ends the text at its first zero byte ('abc' from 'abc\0def') and converts UTF-8 to
// the program's code page with replacement characters. The short reply saves no file, but the
// longer /redirect-no-location reply writes 'wxsid=***;moved=***;' with owner-only read and write
// permission.
TEST_F(WebClientTexts, GetConvertsCutsAndSavesTheMaskedJarForLongReplies) {
    jar_.replace("wxsid=secret1;");
    EXPECT_EQ(client().httpGetText(kBase + "/zero-byte"), "abc");
    EXPECT_FALSE(std::filesystem::exists(cookieFile()));  // too short a reply to save the jar
    // Each byte that begins no character stands for one replacement character.
    EXPECT_EQ(client().httpGetText(kBase + "/bad-utf8"), "ab" + fromUtf8("\uFFFD\uFFFD") + " cd " + fromUtf8("中文"));

    EXPECT_EQ(client().httpGetText(kBase + "/redirect-no-location"), "<html>moved</html>");
    EXPECT_EQ(readTextFile(cookieFile()), "wxsid=***;moved=***;");
    EXPECT_EQ(std::filesystem::status(cookieFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The masked jar is saved even when the POST fails: /drop gives empty text and the file still
// reads 'a=***;'. The body goes out unchanged, and Cookie carries the unmasked jar.
TEST_F(WebClientTexts, PostSendsTheBodyAsGivenAndAlwaysSavesTheJar) {
    jar_.replace("a=1;");
    EXPECT_EQ(client().httpPostText(kBase + "/drop", "{}"), "");
    EXPECT_EQ(readTextFile(cookieFile()), "a=***;");
    EXPECT_EQ(client().httpPostText(kBase + "/echo", "{\"x\": 1}"), "POST\n{\"x\": 1}");
    EXPECT_EQ(lastRequest().header("Cookie"), "a=1;");
}

// lastFailure follows the most recent request from either method and returns to none after a
// success. A const WebClient can still make requests and update it.
TEST_F(WebClientTexts, TheLastFailureIsTheLatestRequests) {
    const WebClient web = client();
    EXPECT_EQ(web.httpGetText(kBase + "/drop"), "");
    EXPECT_EQ(web.lastFailure().kind, RequestFailureKind::connectionLost);
    EXPECT_EQ(web.lastFailure().host, "engine.velmo.test");
    web.httpPostText("https://127.0.0.1:1/echo", "{}");
    EXPECT_EQ(web.lastFailure().kind, RequestFailureKind::cannotConnect);
    EXPECT_EQ(web.httpGetText(kBase + "/zero-byte"), "abc");
    EXPECT_EQ(web.lastFailure().kind, RequestFailureKind::none);
}

}  // namespace
}  // namespace velmo
