/*
 * Checks engineTestRoute, installed as the handler of a SimServer, by sending hand-built HTTP/1.1
 * requests to its plain port and splitting the raw bytes that come back. The cases cover status
 * lines, runs of header lines in order, exact head sizes, binary and large bodies, truncated
 * bodies, and connections dropped without a reply.
 */
#include "support/engine_test_routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "raw_client.h"
#include "sim/sim_server.h"

namespace velmo {
namespace {

using simtest::splitReply;

// Repeats the bytes 0..255, so any dropped, reordered or altered byte changes the comparison;
// pattern(3 << 20) is 3 MiB, matching the Content-Length 3145728 of /big-body?mb=3.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
    return bytes;
}

class EngineTestRoutes : public ::testing::Test {
protected:
    EngineTestRoutes() { server_.setHandler(engineTestRoute); }

    // Content-Length is added only when there is a body, so GET and HEAD go without it. The reply
    // is read until the server closes or 5 s pass without data.
    std::string fetch(const std::string& method, const std::string& target, const std::string& body = {}) {
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + std::string(engineTestHost) + "\r\n";
        if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return simtest::plainExchange(server_.plainPort(), request + "\r\n" + body);
    }

    SimServer server_;
};

// The engine's tests lean on these replies byte for byte: header spellings
// and order, bodies with zero bytes or broken UTF-8, short bodies.
TEST_F(EngineTestRoutes, RepliesAsTheEngineTestsExpect) {
    const struct {
        const char* method;
        const char* target;
        std::string requestBody;
        const char* statusLine;
        std::vector<std::string> headerLines;  // must appear in this order, one right after the other
        std::string body;
    } cases[] = {
        {"GET", "/echo", "", "HTTP/1.1 200 OK", {"X-Echo: 1"}, "GET\n"},
        {"POST", "/echo", "a=1&b=\xe4\xb8\xad", "HTTP/1.1 200 OK", {"X-Echo: 1"}, "POST\na=1&b=\xe4\xb8\xad"},
        {"HEAD", "/echo", "", "HTTP/1.1 200 OK", {"X-Echo: 1", "Content-Length: 5"}, ""},
        {"GET", "/set-cookies", "", "HTTP/1.1 200 OK",
         {"Set-Cookie: wxuin=1234567890; Domain=.qq.com; Path=/; Expires=Thu, 01-Jan-2037 00:00:00 GMT",
          "set-cookie: webwx_data_ticket=gSdA8=xyz", "SET-COOKIE: wxsid=abc 123; Path=/"},
         "ok"},
        {"GET", "/delete-cookie", "", "HTTP/1.1 200 OK",
         {"Set-Cookie: wxsid=deleted; Expires=Thu, 01-Jan-1970 00:00:00 GMT"}, "ok"},
        {"GET", "/redirect?to=%2Fecho%3Fx%3D1&code=307", "", "HTTP/1.1 307 Temporary Redirect",
         {"Location: /echo?x=1", "Set-Cookie: hop=1"}, ""},
        {"GET", "/redirect?to=/next", "", "HTTP/1.1 302 Found", {"Location: /next", "Set-Cookie: hop=1"}, ""},
        {"GET", "/redirect-no-location", "", "HTTP/1.1 301 Moved Permanently", {"Set-Cookie: moved=1"},
         "<html>moved</html>"},
        {"GET", "/slow?ms=20", "", "HTTP/1.1 200 OK", {}, "slow"},
        {"GET", "/zero-byte", "", "HTTP/1.1 200 OK", {"Content-Length: 7"}, std::string("abc\0def", 7)},
        {"GET", "/binary", "", "HTTP/1.1 200 OK", {"Content-Length: 256"}, pattern(256)},
        {"GET", "/bad-utf8", "", "HTTP/1.1 200 OK", {}, "ab\xff\xfe cd \xe4\xb8\xad\xe6\x96\x87"},
        {"GET", "/big-body?mb=3", "", "HTTP/1.1 200 OK", {"Content-Length: 3145728"}, pattern(3 << 20)},
        {"GET", "/drop-mid-body", "", "HTTP/1.1 200 OK", {"Content-Length: 100000"}, pattern(50000)},
        {"GET", "/nowhere", "", "HTTP/1.1 404 Not Found", {}, "not found"},
        {"GET", "/redirect?code=302", "", "HTTP/1.1 400 Bad Request", {}, "bad parameter: to"},
    };
    // SCOPED_TRACE labels any failure with the request. ASSERT_TRUE(reply.complete) abandons the
    // remaining cases once a reply lacks the blank line that ends its head.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.method) + " " + test.target);
        const auto reply = splitReply(fetch(test.method, test.target, test.requestBody));
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.statusLine, test.statusLine);
        if (!test.headerLines.empty()) {
            // std::search looks for the expected lines as one consecutive run, so their order and
            // adjacency are checked while other headers may come before or after them.
            EXPECT_NE(std::search(reply.headerLines.begin(), reply.headerLines.end(), test.headerLines.begin(),
                                  test.headerLines.end()),
                      reply.headerLines.end())
                << reply.head;
        }
        // Compared with == and a size in the message rather than EXPECT_EQ, so a 3 MiB or binary
        // body is never printed on failure.
        EXPECT_TRUE(reply.body == test.body) << "body of " << reply.body.size() << " bytes";
    }
}

TEST_F(EngineTestRoutes, RedirectWithoutLocationHasNoLocationHeader) {
    for (const auto& line : splitReply(fetch("GET", "/redirect-no-location")).headerLines) {
        EXPECT_FALSE(line.starts_with("Location")) << line;
    }
}

// /drop closes without writing anything, so readToEnd returns an empty string.
TEST_F(EngineTestRoutes, DropSendsNothingAtAll) { EXPECT_EQ(fetch("GET", "/drop"), ""); }

// The head counted as the engine's limit counts it: status line and header
// lines with their CRLFs, without the blank line that ends the head.
TEST_F(EngineTestRoutes, HeadersOfSizeComeOutAtExactlyTheAskedSize) {
    // The sizes include the pair 86 and 87 and values at and around 4096, 5000 and 65536; 85 is
    // answered with 400 instead.
    for (const std::size_t size : {86u, 87u, 1000u, 4096u, 5000u, 5001u, 65536u, 102400u}) {
        SCOPED_TRACE(size);
        const auto reply = splitReply(fetch("GET", "/headers-of-size?n=" + std::to_string(size)));
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        // reply.head keeps each line's CRLF but not the final blank line, which is the size the
        // route is asked to produce.
        EXPECT_EQ(reply.head.size(), size);
        ASSERT_FALSE(reply.headerLines.empty());
        EXPECT_EQ(reply.headerLines.front(), "Set-Cookie: sized=1");
        EXPECT_EQ(reply.body, "sized");
    }
    EXPECT_EQ(splitReply(fetch("GET", "/headers-of-size?n=85")).statusLine, "HTTP/1.1 400 Bad Request");
}

TEST_F(EngineTestRoutes, BigHeadersExceedFiveThousandBytesAfterTheirCookie) {
    // Only a lower bound is checked, along with the cookie being the first header line.
    const auto reply = splitReply(fetch("GET", "/big-headers"));
    EXPECT_GT(reply.head.size(), 5000u);
    ASSERT_FALSE(reply.headerLines.empty());
    EXPECT_EQ(reply.headerLines.front(), "Set-Cookie: big=1; Path=/");
}

}  // namespace
}  // namespace velmo
