/*
 * Drives SimServer over real loopback sockets with the raw client helpers. It checks what the
 * server records of a request, however the bytes arrive. It checks the bytes the server writes for
 * responses and faults, on both the plain and the TLS port. It also covers which host names the
 * certificate accepts, routing by connectToSetting, and stop(). Each test installs a handler and
 * sends bytes, then waits with waitForRequests before reading requests(). stop() must end every
 * connection within a bound, and the process must return to the same descriptor and thread counts.
 */
#include "sim/sim_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "text/text_ops.h"
#include "raw_client.h"
#include "support/prompt_bound.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using simtest::plainExchange;
using simtest::splitReply;

// A CA file that lives as long as the test needs it.
class CaFile {
public:
    // The name joins the process id and a per-process counter, so two CA files in one test, or
    // test processes running in parallel, never share a path. The file is written on construction
    // and removed on destruction.
    explicit CaFile(const TestCertificates& certificates)
        : path_(std::filesystem::temp_directory_path() /
                ("velmo-sim-ca-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".pem")) {
        certificates.writeCaFile(path_);
    }
    ~CaFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// The handler for tests that only look at what was received or at the TLS side. Its reply is the
// same for every request.
SimResponse okResponse(const SimRequest&, const SimControl&) { return simTextResponse(200, "ok"); }

// --- what the server records ----------------------------------------------

TEST(SimServerRecording, KeepsTheRequestAsReceivedHoweverItIsSplit) {
    // The request combines the awkward cases: a percent-encoded query, a Host with capitals and a
    // port, header names in mixed case, a value padded with spaces, a header repeated in another
    // case, and a NUL in the body.
    const std::string requestLine = "POST /cgi-bin/mmwebwx-bin/webwxsync?sid=Ab%2Fc&r=-1&lang=zh_CN HTTP/1.1";
    const std::string headerBlock =
        "Host: WX.QQ.com:8443\r\n"
        "user-agent: Velmo/3\r\n"
        "Accept:   */*  \r\n"
        "X-Dup: first\r\n"
        "x-dup:\tsecond\r\n"
        "Content-Length: 11";
    const std::string head = requestLine + "\r\n" + headerBlock + "\r\n\r\n";
    // The explicit length keeps the embedded NUL. Built from the literal alone, the string would
    // end at "hello".
    const std::string body("hello\0world", 11);
    const std::string whole = head + body;

    std::vector<std::string> byteByByte;
    // One string per byte, so the server must collect the head across many reads before it can
    // parse anything.
    for (const char c : whole) byteByByte.emplace_back(1, c);
    const struct {
        const char* name;
        std::vector<std::string> pieces;
    } deliveries[] = {
        {"in one piece", {whole}},
        {"byte by byte", byteByByte},
        {"split inside the blank line", {whole.substr(0, head.size() - 1), whole.substr(head.size() - 1)}},
        {"head, then body in two parts", {head, body.substr(0, 4), body.substr(4)}},
    };

    SimServer server;
    server.setHandler(okResponse);
    // Every delivery must be recorded identically. Any split point is just a different read
    // boundary for the same bytes.
    for (const auto& delivery : deliveries) {
        SCOPED_TRACE(delivery.name);
        // The list is cleared on every pass, so the check for exactly one request sees only this
        // delivery.
        server.clearRequests();
        // The recorded receivedAt must fall between just before sending and just after the reply.
        const auto sentFrom = std::chrono::steady_clock::now();
        EXPECT_EQ(splitReply(plainExchange(server.plainPort(), delivery.pieces)).statusLine, "HTTP/1.1 200 OK");
        ASSERT_TRUE(server.waitForRequests(1, 2s));
        const auto answeredBy = std::chrono::steady_clock::now();
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const SimRequest& request = requests.front();

        EXPECT_FALSE(request.tls);
        EXPECT_EQ(request.requestLine, requestLine);
        // requestLine and headerBlock keep the raw text, without their CRLFs, while the fields
        // below are parsed from it.
        EXPECT_EQ(request.headerBlock, headerBlock);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/cgi-bin/mmwebwx-bin/webwxsync?sid=Ab%2Fc&r=-1&lang=zh_CN");
        EXPECT_EQ(request.path, "/cgi-bin/mmwebwx-bin/webwxsync");
        EXPECT_EQ(request.query, "sid=Ab%2Fc&r=-1&lang=zh_CN");
        // queryValue percent-decodes, so %2F becomes "/". An absent key gives nullopt rather than
        // an empty string.
        EXPECT_EQ(request.queryValue("sid"), "Ab/c");
        EXPECT_EQ(request.queryValue("missing"), std::nullopt);
        EXPECT_EQ(request.version, "HTTP/1.1");
        // The host field is the Host value in lower case with its port dropped.
        EXPECT_EQ(request.host, "wx.qq.com");
        // Parsed headers keep each name's case and the order received, with values trimmed of
        // spaces and tabs on both sides. Both X-Dup lines are kept.
        const SimHeaders expectedHeaders = {{"Host", "WX.QQ.com:8443"}, {"user-agent", "Velmo/3"}, {"Accept", "*/*"},
                                            {"X-Dup", "first"},         {"x-dup", "second"},        {"Content-Length", "11"}};
        EXPECT_EQ(request.headers, expectedHeaders);
        EXPECT_EQ(request.header("USER-AGENT"), "Velmo/3");
        // header() ignores case in the name and returns the first match. Only a whole name
        // matches, so "X-Du" finds nothing.
        EXPECT_EQ(request.header("x-DUP"), "first");
        EXPECT_EQ(request.header("X-Du"), "");
        EXPECT_EQ(request.body, body);
        EXPECT_GE(request.receivedAt, sentFrom);
        EXPECT_LE(request.receivedAt, answeredBy);
    }
}

// The client reads exactly the interim "100 Continue" before sending the body. A server that
// waited for the body first would leave both sides waiting. The handler echoes the body, which
// proves the body was read after the interim reply.
TEST(SimServerRecording, AnswersExpectContinueBeforeReadingTheBody) {
    SimServer server;
    server.setHandler([](const SimRequest& request, const SimControl&) { return simTextResponse(200, request.body); });
    const UniqueFd client = simtest::connectLoopback(server.plainPort());
    ASSERT_TRUE(simtest::sendAll(client.get(),
                                 "PUT /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(simtest::readExactly(client.get(), interim.size()), interim);
    ASSERT_TRUE(simtest::sendAll(client.get(), "12345"));
    const auto reply = splitReply(simtest::readToEnd(client.get()));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "12345");
}

// Each malformed request gets its status code and is never recorded. 70000 bytes without a blank
// line exceeds the 64 KiB head limit, and a Content-Length of one past 64 MiB exceeds the body
// limit.
TEST(SimServerRecording, RefusesMalformedRequestsWithoutRecordingThem) {
    const struct {
        const char* name;
        std::string request;
        const char* statusLine;
    } cases[] = {
        {"no blank line within 64 KiB", "GET / HTTP/1.1\r\nX-Long: " + std::string(70000, 'x'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"request line without version", "GET /\r\nHost: a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"header line without colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"Content-Length not a number", "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"conflicting Content-Length", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         "HTTP/1.1 400 Bad Request"},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"body over 64 MiB", "POST / HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
    };
    SimServer server;
    server.setHandler(okResponse);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(splitReply(plainExchange(server.plainPort(), test.request)).statusLine, test.statusLine);
    }
    // Checked once after all cases, so no refused request may appear in the list.
    EXPECT_TRUE(server.requests().empty());
}

// --- what the server sends --------------------------------------------------

TEST(SimServerReplies, WritesTheResponseAndFaultsByteExactOnBothTransports) {
    // The handler's headers appear in the order and case it gave them. The server appends
    // Content-Length and then Connection: close after them.
    const std::string fullHead = "X-B: 2\r\nx-a: 1\r\nContent-Length: 10\r\nConnection: close\r\n\r\n";
    const struct {
        const char* name;
        const char* method;
        std::function<void(SimResponse&)> adjust;
        std::string expected;
    } cases[] = {
        {"ordinary reply", "GET", [](SimResponse&) {}, "HTTP/1.1 201 Created\r\n" + fullHead + "0123456789"},
        {"HEAD gets the head only", "HEAD", [](SimResponse&) {}, "HTTP/1.1 201 Created\r\n" + fullHead},
        {"own reason, no Content-Length", "GET",
         [](SimResponse& r) {
             r.reason = "Fine Thanks";
             r.addContentLength = false;
         },
         "HTTP/1.1 201 Fine Thanks\r\nX-B: 2\r\nx-a: 1\r\nConnection: close\r\n\r\n0123456789"},
        {"close without reply", "GET", [](SimResponse& r) { r.fault = Fault::closeWithoutReply; }, ""},
        {"drop mid body", "GET", [](SimResponse& r) { r.fault = Fault::dropMidBody; },
         "HTTP/1.1 201 Created\r\n" + fullHead + "01234"},
        {"trickle", "GET",
         [](SimResponse& r) {
             r.fault = Fault::trickle;
             r.trickleBytes = 3;
             r.trickleEvery = 1ms;
         },
         "HTTP/1.1 201 Created\r\n" + fullHead + "0123456789"},
        {"trailing blanks", "GET", [](SimResponse& r) { r.trailingBlanks = 70000; },
         "HTTP/1.1 201 Created\r\nX-B: 2\r\nx-a: 1\r\nContent-Length: 70010\r\nConnection: close\r\n\r\n0123456789" +
             std::string(70000, ' ')},
    };

    SimServer server;
    const CaFile ca(server.certificates());
    for (const auto& test : cases) {
        // The handler is replaced for each case and captures that case by reference. The capture
        // stays valid because each exchange finishes within the loop iteration.
        server.setHandler([&test](const SimRequest&, const SimControl&) {
            SimResponse response = simTextResponse(201, "0123456789");
            response.headers = {{"X-B", "2"}, {"x-a", "1"}};
            test.adjust(response);
            return response;
        });
        const std::string request = std::string(test.method) + " /x HTTP/1.1\r\nHost: wx.qq.com\r\n\r\n";
        SCOPED_TRACE(test.name);
        EXPECT_EQ(plainExchange(server.plainPort(), request), test.expected) << "plain";
        // The same request goes over TLS, verified against this server's CA with the host as the
        // server name. The reply must match the plain one byte for byte.
        const auto tls = simtest::tlsExchange(server.tlsPort(), ca.path(), "wx.qq.com", request);
        ASSERT_TRUE(tls.verified) << tls.verifyError;
        EXPECT_EQ(tls.reply, test.expected) << "TLS";
        // Faults end the TLS stream cleanly too, so a client sees the same
        // "empty reply" or "short body" on both transports.
        EXPECT_TRUE(tls.closeNotify);
    }
}

TEST(SimServerReplies, ATrickleTakesItsTimeAndAStallHoldsUntilTheClientHangsUp) {
    SimServer server;
    server.setHandler([](const SimRequest& request, const SimControl&) {
        SimResponse response = simTextResponse(200, "0123456789");
        if (request.path == "/trickle") {
            response.fault = Fault::trickle;
            response.trickleBytes = 2;
            response.trickleEvery = 40ms;
        } else {
            response.fault = Fault::stallMidBody;
        }
        return response;
    });
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n";

    // Five pieces, each after its pause.
    const auto started = std::chrono::steady_clock::now();
    // Ten bytes two at a time make five pieces with a 40 ms pause before each, so the whole reply
    // takes at least 5 x 40 = 200 ms.
    EXPECT_EQ(plainExchange(server.plainPort(), "GET /trickle HTTP/1.1\r\n\r\n"), head + "0123456789");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

    const UniqueFd client = simtest::connectLoopback(server.plainPort());
    ASSERT_TRUE(simtest::sendAll(client.get(), "GET /stall HTTP/1.1\r\n\r\n"));
    // A stall sends the head and the first five body bytes, then holds the connection.
    EXPECT_EQ(simtest::readExactly(client.get(), head.size() + 5), head + "01234");
    // Then silence, neither the rest nor the end of the stream...
    pollfd waiting{client.get(), POLLIN, 0};
    // poll returns 0 only if no data and no end of stream arrive within 300 ms.
    EXPECT_EQ(::poll(&waiting, 1, 300), 0);
    // ...until the client hangs up, when the server ends the connection too.
    ::shutdown(client.get(), SHUT_WR);
    // Once the write side is shut down, the server sees end of stream. It closes with nothing more
    // sent, so the read returns empty.
    EXPECT_EQ(simtest::readToEnd(client.get()), "");
}

// Walks one kept connection through several requests. A faulty reply ends it, and a reply without
// Content-Length must also close, since only the end of the stream can delimit its body.
TEST(SimServerReplies, AKeptConnectionServesRequestsUntilAReplyWithAFault) {
    SimServer server;
    server.setKeepAlive(true);
    server.setHandler([](const SimRequest& request, const SimControl&) {
        SimResponse response = simTextResponse(200, request.path == "/drop" ? "0123456789" : "ok");
        if (request.path == "/drop") response.fault = Fault::dropMidBody;
        response.addContentLength = request.path != "/unannounced";
        return response;
    });
    const std::string kept = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
    const UniqueFd client = simtest::connectLoopback(server.plainPort());
    // The second request arrives in the same segment as the first one's body.
    ASSERT_TRUE(simtest::sendAll(client.get(), "POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nxGET /b HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(simtest::readExactly(client.get(), 2 * kept.size()), kept + kept);
    ASSERT_TRUE(simtest::sendAll(client.get(), "GET /drop HTTP/1.1\r\n\r\n"));
    // The faulty reply switches to Connection: close and ends the connection after half its body.
    EXPECT_EQ(simtest::readToEnd(client.get()),
              "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n01234");
    // Without a Content-Length only the end of the stream ends the body.
    const UniqueFd unannounced = simtest::connectLoopback(server.plainPort());
    ASSERT_TRUE(simtest::sendAll(unannounced.get(), "GET /unannounced HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(simtest::readToEnd(unannounced.get()), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok");
    const UniqueFd another = simtest::connectLoopback(server.plainPort());
    ASSERT_TRUE(simtest::sendAll(another.get(), "GET /c HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(simtest::readExactly(another.get(), kept.size()), kept);

    // Five requests arrive: /a, /b and /drop on the first connection, then /unannounced and /c
    // each on a new one.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].body, "x");
    EXPECT_EQ(requests[1].requestLine, "GET /b HTTP/1.1");
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(requests[i].connection, requests[0].connection) << i;
    EXPECT_NE(requests[3].connection, requests[0].connection);
    EXPECT_NE(requests[4].connection, requests[3].connection);
}

// --- TLS ---------------------------------------------------------------------

TEST(SimServerTls, CertificateIsAcceptedExactlyForTheNamedHosts) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"wx.qq.com", true},
        {"login.wx.qq.com", true},
        {"webpush.wx2.qq.com", true},
        {"login.weixin.qq.com", true},
        {"qq.com", true},
        {"web.wechat.com", true},
        {"file.web.wechat.com", true},
        {"engine.velmo.test", true},
        {"localhost", true},
        {"127.0.0.1", true},
        // A wildcard stands for one label only.
        {"a.b.qq.com", false},
        {"example.com", false},
        {"wx.qq.com.example.com", false},
        {"127.0.0.2", false},
    };
    SimServer server;
    server.setHandler(okResponse);
    const CaFile ca(server.certificates());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server.clearRequests();
        const std::string request = std::string("GET /x HTTP/1.1\r\nHost: ") + test.name + "\r\n\r\n";
        const auto outcome = simtest::tlsExchange(server.tlsPort(), ca.path(), test.name, request);
        EXPECT_EQ(outcome.verified, test.accepted) << outcome.verifyError;
        if (!test.accepted) continue;
        // ALPN must settle on http/1.1. The recorded host equals the name the client connected
        // with.
        EXPECT_EQ(outcome.alpn, "http/1.1");
        EXPECT_EQ(splitReply(outcome.reply).statusLine, "HTTP/1.1 200 OK");
        ASSERT_TRUE(server.waitForRequests(1, 2s));
        EXPECT_TRUE(server.requests().front().tls);
        EXPECT_EQ(server.requests().front().host, test.name);
    }
}

// Without a CA file, or with another server's CA, verification fails, so each server has its own
// CA and nothing else trusts it.
TEST(SimServerTls, UntrustedWithoutTheCaFileAndWithAnotherRunsCa) {
    SimServer server;
    SimServer other;
    const CaFile othersCa(other.certificates());
    const std::string request = "GET / HTTP/1.1\r\nHost: wx.qq.com\r\n\r\n";
    EXPECT_FALSE(simtest::tlsExchange(server.tlsPort(), {}, "wx.qq.com", request).verified);
    EXPECT_FALSE(simtest::tlsExchange(server.tlsPort(), othersCa.path(), "wx.qq.com", request).verified);
}

// Each entry must lead the named host's HTTPS to the TLS port and its HTTP to
// the plain port, with nothing else in the list.
TEST(SimServerTls, ConnectToSettingRoutesEachHostToTheRightPort) {
    SimServer server;
    server.setHandler(okResponse);
    const CaFile ca(server.certificates());
    const std::vector<std::string> hosts = {"wx.qq.com", "file.wx.qq.com"};
    const std::string setting = server.connectToSetting(hosts);
    const auto entries = splitText(setting, ",");
    ASSERT_EQ(entries.size(), 2 * hosts.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(std::string(entries[i]));
        const auto fields = splitText(entries[i], ":");
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], hosts[i / 2]);
        EXPECT_EQ(fields[2], "127.0.0.1");
        const std::string host(fields[0]);
        const auto port = static_cast<std::uint16_t>(std::stoi(std::string(fields[3])));
        const std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        server.clearRequests();
        // Each entry is proved by using it. A 443 entry must complete a verified TLS exchange, and
        // any other entry must be 80 and answer plain HTTP.
        if (fields[1] == "443") {
            EXPECT_TRUE(simtest::tlsExchange(port, ca.path(), host, request).verified);
        } else {
            EXPECT_EQ(fields[1], "80");
            EXPECT_EQ(splitReply(plainExchange(port, request)).statusLine, "HTTP/1.1 200 OK");
        }
        ASSERT_TRUE(server.waitForRequests(1, 2s));
        // The recorded tls flag must match the kind of entry, so a TLS entry cannot lead to the
        // plain port.
        EXPECT_EQ(server.requests().front().tls, fields[1] == "443");
    }
}

// --- stopping ----------------------------------------------------------------

TEST(SimServerStop, EndsEveryPendingConnectionPromptlyAndLeavesNothingBehind) {
    // Each case parks one connection in a different wait: a delayed reply, a sleeping handler, an
    // unfinished head or body, a handshake never begun, or a blocked write of a 16 MiB reply.
    // stop() must end each one well before its 30 s wait.
    const struct {
        const char* name;
        bool tlsPort;
        std::string sent;
        SimServer::Handler handler;
        bool handlerReached;     // the request gets recorded before the stop
        std::size_t readBefore;  // reply bytes the client reads before the stop
    } cases[] = {
        {"reply delayed", false, "GET / HTTP/1.1\r\n\r\n",
         [](const SimRequest&, const SimControl&) {
             SimResponse response = simTextResponse(200, "late");
             response.delayBeforeReply = 30s;
             return response;
         },
         true, 0},
        {"handler sleeping", false, "GET / HTTP/1.1\r\n\r\n",
         [](const SimRequest&, const SimControl& control) {
             control.sleepFor(30s);
             return simTextResponse(200, "late");
         },
         true, 0},
        {"request head unfinished", false, "GET / HTTP/1.1\r\nHost: a\r\n", okResponse, false, 0},
        {"body unfinished", false, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345", okResponse, false, 0},
        {"TLS handshake never begun", true, "", okResponse, false, 0},
        {"client not reading a large reply", false, "GET / HTTP/1.1\r\n\r\n",
         [](const SimRequest&, const SimControl&) { return simTextResponse(200, std::string(16 << 20, 'x')); }, true,
         1},
    };
    // A sanitizer starts a helper thread along with the first thread the
    // process makes; a throw-away server gets that done before counting.
    { SimServer warmUp; }
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The counts are taken before the server exists, so everything it opens must be gone after
        // its scope ends.
        const std::size_t descriptorsBefore = simtest::openDescriptorCount();
        const std::size_t threadsBefore = simtest::threadCount();
        // The port is kept outside the scope so the test can check after stop() that nothing
        // listens on it.
        std::uint16_t plainPort = 0;
        {
            SimServer server;
            plainPort = server.plainPort();
            server.setHandler(test.handler);
            // The TLS case connects and sends nothing, so the server waits in the handshake.
            const UniqueFd client = simtest::connectLoopback(test.tlsPort ? server.tlsPort() : server.plainPort());
            ASSERT_TRUE(simtest::sendAll(client.get(), test.sent));
            // For handler cases, the test waits until the request is recorded, so stop() meets the
            // delay or sleep rather than the read.
            if (test.handlerReached) {
                ASSERT_TRUE(server.waitForRequests(1, 2s));
            }
            // Until then the server may still be building the reply, which no stop interrupts.
            ASSERT_EQ(simtest::readExactly(client.get(), test.readBefore).size(), test.readBefore);
            std::this_thread::sleep_for(50ms);  // let the connection settle into its wait

            const auto started = std::chrono::steady_clock::now();
            server.stop();
            const auto took = std::chrono::steady_clock::now() - started;
            // Unstopped, each of these waits 30 s; bench/stop_latency_bench measures the latency itself.
            EXPECT_LT(took, test::promptly(2s)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
            // Only the delayed and sleeping cases are checked here: the late reply must never be
            // sent, and the connection must close empty.
            if (test.handlerReached && test.readBefore == 0) {
                EXPECT_EQ(simtest::readToEnd(client.get()), "") << "nothing may be sent after the stop";
            }
            EXPECT_FALSE(simtest::connectLoopback(plainPort).valid()) << "listener still open";
        }
        // Descriptors are counted after the server is destroyed, since it closes them then.
        // Threads may take a moment to exit, so their count is awaited for up to 5 s.
        EXPECT_EQ(simtest::openDescriptorCount(), descriptorsBefore);
        EXPECT_TRUE(simtest::threadCountFallsTo(threadsBefore, 5s)) << simtest::threadCount() << " threads, not "
                                                                    << threadsBefore;
    }
}

}  // namespace
}  // namespace velmo
