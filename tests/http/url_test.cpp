/*
 * Tests how a URL is split into host, port and path, using a parameterised table, then the text
 * helpers textBetween, splitLines and textFromBytes. urlHost adds ":port" only when asked to and
 * only when the URL spells out a port.
 */
#include "http/url.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "text/text_ops.h"

namespace velmo {
namespace {

// One table row. hostWithPort is what urlHost(url, true) must give. port is 443 for https, and 80
// for http or for a URL with no scheme, unless a port is written.
struct UrlCase {
    const char* url;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
};

// Lets gtest name a failing parameter by its URL instead of dumping the struct's bytes.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.url; }

class UrlSplitting : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplitting, GivesHostPortAndPath) {
    const auto& c = GetParam();
    EXPECT_EQ(urlHost(c.url, false), c.host);
    EXPECT_EQ(urlHost(c.url, true), c.hostWithPort);
    EXPECT_EQ(urlPort(c.url), c.port);
    EXPECT_EQ(urlPath(c.url), c.path);
}

// The rows pin these rules. The scheme is read without regard to case and the host comes back
// lowercased, while the path keeps its case. A missing path becomes "/", and a query right after
// the host gets "/" in front of it. "https.test" without "://" is a host, not a scheme.
// Scheme-like text inside the query never changes the host or port.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlSplitting,
    ::testing::Values(
        UrlCase{"https://wx.qq.com/cgi-bin/mmwebwx-bin/webwxinit?r=1&lang=zh_CN", "wx.qq.com", "wx.qq.com", 443,
                "/cgi-bin/mmwebwx-bin/webwxinit?r=1&lang=zh_CN"},
        UrlCase{"HTTPS://WX2.QQ.com/Cgi-Bin/Path?Q=A", "wx2.qq.com", "wx2.qq.com", 443, "/Cgi-Bin/Path?Q=A"},
        UrlCase{"http://login.weixin.qq.com/qrcode/abc?t=webwx", "login.weixin.qq.com", "login.weixin.qq.com", 80,
                "/qrcode/abc?t=webwx"},
        UrlCase{"login.weixin.qq.com/qrcode/abc", "login.weixin.qq.com", "login.weixin.qq.com", 80, "/qrcode/abc"},
        UrlCase{"https://host.test:8443/a", "host.test", "host.test:8443", 8443, "/a"},
        UrlCase{"http://host.test:81/", "host.test", "host.test:81", 81, "/"},
        UrlCase{"https://host.test", "host.test", "host.test", 443, "/"},
        UrlCase{"host.test", "host.test", "host.test", 80, "/"},
        // The host's name also spelled in the scheme, or a scheme only in the query.
        UrlCase{"https://h/x", "h", "h", 443, "/x"},
        UrlCase{"http://tp:8080/a", "tp", "tp:8080", 8080, "/a"},
        UrlCase{"https://ps/s", "ps", "ps", 443, "/s"},
        UrlCase{"host.test/a?u=http://other.test/b", "host.test", "host.test", 80, "/a?u=http://other.test/b"},
        UrlCase{"host.test?u=https://other.test:1/", "host.test", "host.test", 80, "/?u=https://other.test:1/"},
        UrlCase{"https.test/a", "https.test", "https.test", 80, "/a"},
        UrlCase{"https://wx.qq.com/cgi-bin/x?back=https://wx.qq.com:8/y", "wx.qq.com", "wx.qq.com", 443,
                "/cgi-bin/x?back=https://wx.qq.com:8/y"},
        // A query straight after the host.
        UrlCase{"https://host.test?a=/b", "host.test", "host.test", 443, "/?a=/b"}));

// Finds the first left, then the first right after it. "]a[b]" gives "b" because the leading "]"
// comes before any "[". "xx" gives "", and "x" gives "" because nothing follows the only "x". A
// missing left or right gives "".
TEST(TextBetween, TakesTheTextStrictlyBetweenFirstLeftAndNextRight) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* expected;
    };
    for (const auto& c : {Case{"a[b]c[d]", "[", "]", "b"}, Case{"a[]b", "[", "]", ""}, Case{"no left", "[", "]", ""},
                          Case{"a[b", "[", "]", ""}, Case{"]a[b]", "[", "]", "b"},
                          Case{"xx", "x", "x", ""}, Case{"x", "x", "x", ""}}) {
        EXPECT_EQ(textBetween(c.text, c.left, c.right), c.expected) << c.text;
    }
}

TEST(SplitLines, TakesLfAndCrLfAsLineEnds) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A final line end adds no empty line: "a\nb\n" gives two lines, "" gives none, and "\n" gives
    // one empty line.
    for (const auto& c : {Case{"a\r\nb\r\n", {"a", "b"}}, Case{"a\nb\n", {"a", "b"}}, Case{"a\nb", {"a", "b"}},
                          Case{"a\r\n\r\nb\n\n", {"a", "", "b", ""}}, Case{"", {}}, Case{"\n", {""}},
                          Case{"a\rb\r\r\n", {"a\rb\r"}}}) {  // a lone CR is no line end
        // The lines are copied into strings so they can be compared with the expected vector.
        const auto lines = splitLines(std::string_view(c.text));
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.text;
    }
}

TEST(TextFromBytes, EndsAtTheFirstZeroByte) {
    // The length argument keeps the zero byte inside the string, which a plain literal would cut
    // off; textFromBytes must stop at it.
    EXPECT_EQ(textFromBytes(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(textFromBytes("abc"), "abc");
}

}  // namespace
}  // namespace velmo
