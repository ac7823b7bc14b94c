/*
 * Checks two helpers for request headers. buildHeaderBlock puts the caller's extra header lines
 * first, then adds only the default lines those extra lines lack, then adds a Cookie line.
 * userAgentFor takes the value of a User-Agent line, or falls back to defaultUserAgent().
 */
#include "http/request_headers.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(BuildHeaderBlock, CompletesTheBlockOnlyWithWhatItLacks) {
    struct Case {
        const char* what;
        const char* extra;
        const char* cookies;
        const char* expected;
    };
    for (const auto& c : {
             Case{"default set", "", "",
                  "Accept: */*\r\nReferer: https://h/p\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded"},
             Case{"with cookies", "", "a=1;",
                  "Accept: */*\r\nReferer: https://h/p\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1;"},
             Case{"cookie text that is already a line", "", "Cookie: a=1",
                  "Accept: */*\r\nReferer: https://h/p\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1"},
             Case{"extra lines keep their place and suppress their defaults",
                  "Accept: text/html\r\nReferer: x\r\nContent-Type: application/json", "",
                  "Accept: text/html\r\nReferer: x\r\nContent-Type: application/json\r\nAccept-Language: zh-cn"},
             Case{"tests are case-sensitive", "accept: x", "",
                  "accept: x\r\nAccept: */*\r\nReferer: https://h/p\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded"},
         }) {
        EXPECT_EQ(buildHeaderBlock(c.extra, "https://h/p", c.cookies), c.expected) << c.what;
    }
}

TEST(UserAgentFor, TakesTheNamedAgentOrTheDefault) {
    EXPECT_EQ(userAgentFor(""), defaultUserAgent());
    EXPECT_EQ(userAgentFor("Accept: x"), defaultUserAgent());
    // The value is trimmed on both sides, so "  Agent/1.0 " comes back as "Agent/1.0".
    EXPECT_EQ(userAgentFor("Accept: x\r\nUser-Agent:  Agent/1.0 \r\nX: y"), "Agent/1.0");
    // Found without regard to case, read with it: the fallback takes all after the first colon.
    EXPECT_EQ(userAgentFor("user-agent: Lower/2"), "Lower/2");
}

}  // namespace
}  // namespace velmo
