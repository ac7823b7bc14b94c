/*
 * Checks the cookie text helpers and the jar built on them. It covers splitting an item at its
 * first '=', collecting Set-Cookie items from a raw header block, merging received items into a
 * jar string, masking values, and writing a masked copy of the jar to a file. The merge tests
 * check the returned jar, the jar argument and the received argument, because the caller's strings
 * are expected to change.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include "http/cookie_jar.h"
#include "text/text_files.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

TEST(CookieItems, SplitAtTheFirstEqualsSign) {
    struct Case {
        const char* item;
        const char* name;
        const char* value;
    };
    // Only the first '=' splits, so ' a =b=c' gives name 'a' and value 'b=c'. The name loses its
    // spaces but the value keeps them (' 1 '). An item with no '=' is all name, and '=v' has an
    // empty name.
    for (const auto& c : {Case{"a=1", "a", "1"}, Case{" a =b=c", "a", "b=c"}, Case{"bare", "bare", ""},
                          Case{"=v", "", "v"}, Case{"a= 1 ", "a", " 1 "}}) {
        EXPECT_EQ(cookieName(c.item), c.name) << c.item;
        EXPECT_EQ(cookieValue(c.item), c.value) << c.item;
    }
}

TEST(CollectSetCookies, ListsItemsInHeaderOrderWithoutAttributes) {
    struct Case {
        const char* headers;
        const char* expected;
    };
    // Header names match in any case, everything after an item's first ';' is dropped, and items
    // join with '; ' in header order. A block without Set-Cookie, or an empty one, gives an empty
    // string.
    for (const auto& c : {
             Case{"HTTP/1.1 200 OK\r\nSet-Cookie: wxuin=123; Domain=.qq.com; Path=/\r\nSet-Cookie: t=a=b\r\n",
                  "wxuin=123; t=a=b"},
             Case{"HTTP/1.1 200 OK\r\nset-cookie: a=1; Path=/\r\nSET-COOKIE:b=2\r\n", "a=1; b=2"},
             Case{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", ""},
             Case{"", ""},
         }) {
        std::string headers = c.headers;
        EXPECT_EQ(collectSetCookies(headers), c.expected) << c.headers;
    }
}

// The caller's block is changed so that later exact searches for 'Set-Cookie' find every cookie
// line.
TEST(CollectSetCookies, RewritesTheHeaderNameInPlace) {
    std::string headers = "HTTP/1.1 200 OK\r\nset-COOKIE: a=1\r\n";
    collectSetCookies(headers);
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n");
}

TEST(MergeCookies, FollowsTheJarRules) {
    struct Case {
        const char* what;
        const char* jar;
        const char* received;
        const char* expected;
    };
    // Jar form is name=value; with no spaces. Duplicate case traced: 'x=0;' receives a=1, b=2,
    // a=3. Here a is appended, then b is appended, then a=3 overwrites a where it stands, giving
    // 'x=0;a=3;b=2;'. A plain '; ' list only loses its spaces when nothing is received.
    for (const auto& c : {
             Case{"into an empty jar, in received order", "", "a=1; b=2", "a=1;b=2;"},
             Case{"new name appended", "a=1;b=2;", "c=3", "a=1;b=2;c=3;"},
             Case{"known name keeps its place", "a=1;b=2;c=3;", "b=9", "a=1;b=9;c=3;"},
             Case{"deleted removes", "a=1;b=2;", "a=deleted", "b=2;"},
             Case{"item without = empties and removes", "a=1;b=2;", "a", "b=2;"},
             Case{"name received twice keeps its last value at its first place", "x=0;", "a=1; b=2; a=3",
                  "x=0;a=3;b=2;"},
             Case{"spaces inside values vanish", "a=1;", "b=x y z", "a=1;b=xyz;"},
             Case{"plain list as jar", "a=1; b=2", "c=3", "a=1;b=2;c=3;"},
             Case{"empty received only removes spaces", "a=1; b=2", "", "a=1;b=2"},
             Case{"value with equals signs", "", "t=gSdA8=xyz", "t=gSdA8=xyz;"},
         }) {
        std::string jar = c.jar;
        std::string received = c.received;
        EXPECT_EQ(mergeCookies(jar, received), c.expected) << c.what;
        EXPECT_EQ(jar, c.expected) << c.what;
        EXPECT_EQ(received.find(' '), std::string::npos) << c.what;
    }
}

// Each value becomes three asterisks whatever its length, and the separators stay as given.
TEST(MaskCookieValues, KeepsNamesAndHidesValues) {
    EXPECT_EQ(maskCookieValues("wxuin=123;wxsid=abc;"), "wxuin=***;wxsid=***;");
    EXPECT_EQ(maskCookieValues("a=1; b=2"), "a=***; b=***");
    EXPECT_EQ(maskCookieValues(""), "");
}

// The sync loop saves the copy after every request: only a change may cost a write.
TEST(CookieJar, WritesTheMaskedCopyOnlyWhenItWouldChange) {
    // Each case first writes 'mark', so a skipped save reads back as 'mark'. 'a=2;' masks to the
    // same 'a=***;' and writes nothing. A deleted file is rewritten even when the masked text is
    // unchanged.
    const test::TempDir dir;
    const auto file = dir.path() / "cookie.txt";
    CookieJar jar;
    jar.replace("a=1;");
    jar.saveMaskedCopy(file);
    EXPECT_EQ(readTextFile(file), "a=***;");
    struct Case {
        const char* what;
        std::string cookies;
        bool removeFile;
        std::string saved;  // "mark": the file was left as it was
    };
    for (const auto& c : {
             Case{"the same cookies", "a=1;", false, "mark"},
             Case{"a new value, the same masked copy", "a=2;", false, "mark"},
             Case{"a new cookie", "a=2;b=3;", false, "a=***;b=***;"},
             Case{"the file removed with the log folder", "a=2;b=3;", true, "a=***;b=***;"},
         }) {
        writeTextFile(file, "mark");
        if (c.removeFile) std::filesystem::remove(file);
        jar.replace(c.cookies);
        jar.saveMaskedCopy(file);
        EXPECT_EQ(readTextFile(file), c.saved) << c.what;
    }
}

}  // namespace
}  // namespace velmo
