#include "text/text_patterns.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(TextPattern, FindsTheGreedyFirstMatchWithinOneLine) {
    const TextPattern quoted("\".+\"");
    EXPECT_EQ(quoted.firstMatch("window.QRLogin.code = 200; window.QRLogin.uuid = \"wbAbc==\";"), "\"wbAbc==\"");
    EXPECT_EQ(quoted.firstMatch("a \"b\" c \"d\" e"), "\"b\" c \"d\"");
    // A greedy match does not run across a line break.
    EXPECT_EQ(quoted.firstMatch("window.code=200;\nwindow.redirect_uri=\"https://x\";\n\"y"), "\"https://x\"");
    EXPECT_EQ(quoted.firstMatch("no quoted value"), "");
    EXPECT_EQ(TextPattern("https.+.com").firstMatch("https://wx2.qq.com/a.com/b"), "https://wx2.qq.com/a.com");
}

TEST(TextPattern, ListsEveryMatch) {
    const TextPattern quotedNumber("\"\\d+\"");
    EXPECT_EQ(quotedNumber.allMatches("window.synccheck={retcode:\"0\",selector:\"2\"}"),
              (std::vector<std::string>{"\"0\"", "\"2\""}));
    EXPECT_TRUE(quotedNumber.allMatches("").empty());
    // Bytes of the program's code page are matched one by one.
    EXPECT_EQ(TextPattern("\\xD6\\xD0.").allMatches("\xD6\xD0\xCE\xC4 \xD6\xD0x"),
              (std::vector<std::string>{"\xD6\xD0\xCE", "\xD6\xD0x"}));
}

}  // namespace
}  // namespace velmo
