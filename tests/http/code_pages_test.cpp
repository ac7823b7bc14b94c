#include "http/code_pages.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// "中文" and a character outside GB2312 (U+4DB5, CJK extension A) in both encodings.
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB6\xB5";
const std::string kGb18030 = "\xD6\xD0\xCE\xC4\x82\x35\x87\x38";

TEST(ConvertEncoding, RoundTripsUnderEveryNameOfTheCodePage) {
    for (const char* name : {"GB18030", "GBK", "GB2312", "gbk"}) {
        EXPECT_EQ(convertEncoding(kUtf8, "UTF-8", name), kGb18030) << name;
        EXPECT_EQ(convertEncoding(kGb18030, name, "UTF-8"), kUtf8) << name;
    }
}

TEST(ConvertEncoding, HandlesBadInputWithoutLosingTheRest) {
    EXPECT_EQ(convertEncoding("ab\xFF" "cd", "UTF-8", "GB18030"), "abcd");
    EXPECT_EQ(convertEncoding("ab\xE4\xB8", "UTF-8", "GB18030"), "ab");  // cut inside a character
    EXPECT_EQ(convertEncoding("abc", "UTF-8", "EBCDIC"), "");
    EXPECT_EQ(convertEncoding("", "UTF-8", "GB18030"), "");
}

TEST(Utf8ToGbk, ReplacesBadInputLikeThePlatformConverter) {
    EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a\x84\x31\xA4\x37" "b");
    EXPECT_EQ(utf8ToGbk(kUtf8), kGb18030);
}

TEST(LiteralConversion, RoundTrips) {
    EXPECT_EQ(toUtf8(fromUtf8(kUtf8)), kUtf8);
    // A GB18030 trail byte 0x5C is no backslash to anything downstream.
    EXPECT_EQ(fromUtf8("\xE4\xB9\x97"), "\x81\x5C");  // U+4E57
}

}  // namespace
}  // namespace velmo
