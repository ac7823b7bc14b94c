/*
 * Tests the conversion between UTF-8 and the GB code pages in three ways. The first group checks
 * fixed samples, input that is cut or malformed, and how file text is recognised by its byte-order
 * mark or by being valid UTF-8 throughout. The second group builds strings one code point at a
 * time with appendUtf8 and compares convertEncoding with the system's iconv, in both directions. A
 * bad sequence costs only its own bytes: the rest of the string still converts.
 */
#include "text/code_pages.h"
#include "text/gb18030_codec.h"

#include <iconv.h>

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
    // An encoding name the converter does not know gives an empty result rather than an exception.
    EXPECT_EQ(convertEncoding("abc", "UTF-8", "EBCDIC"), "");
    EXPECT_EQ(convertEncoding("", "UTF-8", "GB18030"), "");
}

TEST(Utf8ToGbk, ReplacesBadInputLikeThePlatformConverter) {
    // Unlike convertEncoding, which drops the stray byte (see the test above), utf8ToGbk puts a
    // replacement character's code in its place.
    EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a\x84\x31\xA4\x37" "b");
    EXPECT_EQ(utf8ToGbk(kUtf8), kGb18030);
}

TEST(FileTextToGbk, ReadsUtf8WhenItsMarkSaysSoOrAllOfItIsUtf8) {
    struct Case {
        const char* what;
        std::string file;
        std::string text;
    };
    const std::string mark = "\xEF\xBB\xBF";
    // The cases after the two plain UTF-8 ones fail UTF-8 checking by a single sequence, so the
    // whole file is taken as GB18030 and comes back byte for byte.
    for (const auto& c : {
             Case{"UTF-8 after its mark", mark + kUtf8, kGb18030},
             Case{"a stray byte after the mark", mark + "a\xFF", "a\x84\x31\xA4\x37"},  // U+FFFD
             Case{"UTF-8 without the mark", "a" + kUtf8, "a" + kGb18030},
             Case{"GB18030", kGb18030, kGb18030},
             Case{"ASCII", "abc\r\n", "abc\r\n"},
             Case{"UTF-8 but for an overlong sequence", kUtf8 + "\xC0\xAF", kUtf8 + "\xC0\xAF"},
             Case{"UTF-8 but for a surrogate", "\xED\xA0\x80" + kUtf8, "\xED\xA0\x80" + kUtf8},
             Case{"UTF-8 but for a code beyond U+10FFFF", kUtf8 + "\xF4\x90\x80\x80", kUtf8 + "\xF4\x90\x80\x80"},
             Case{"UTF-8 cut inside its last character", kUtf8 + "\xE4\xB8", kUtf8 + "\xE4\xB8"},
         }) {
        EXPECT_EQ(fileTextToGbk(c.file), c.text) << c.what;
    }
}

TEST(LiteralConversion, RoundTrips) {
    EXPECT_EQ(toUtf8(fromUtf8(kUtf8)), kUtf8);
    // A GB18030 trail byte 0x5C is no backslash to anything downstream.
    EXPECT_EQ(fromUtf8("\xE4\xB9\x97"), "\x81\x5C");  // U+4E57
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// The system converter, as the reference.
std::string iconvConvert(const std::string& input, const char* from, const char* to) {
    // The reference converter, whose output the tests below compare against.
    iconv_t cd = iconv_open(to, from);
    // Four bytes of output for each input byte covers both directions used here, so one iconv call
    // converts the whole input.
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    char* dst = out.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = out.size();
    // Any failure, an incomplete last character included, turns the whole result into "<error>",
    // which the callers compare against.
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return ok ? out.substr(0, out.size() - outLeft) : std::string("<error>");
}

std::string utf8Of(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

TEST(ConvertEncoding, AgreesWithTheSystemConverterOnEveryCharacter) {
    std::string all;
    // Starts at 1 to leave out NUL, steps by 1 through the Basic Multilingual Plane and by 97
    // above it, which samples the other planes in far fewer calls.
    for (char32_t cp = 1; cp < 0x110000; cp += (cp < 0x10000 ? 1 : 97)) {
        // Surrogate code points have no UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        // Only what the system converter maps; the rest counts as invalid input.
        if (iconvConvert(utf8Of(cp), "UTF-8", "GB18030") != "<error>") all += utf8Of(cp);
    }
    const std::string gb = iconvConvert(all, "UTF-8", "GB18030");
    ASSERT_NE(gb, "<error>");
    EXPECT_EQ(convertEncoding(all, "UTF-8", "GB18030"), gb);
    EXPECT_EQ(convertEncoding(gb, "GB18030", "UTF-8"), all);
}

TEST(ConvertEncoding, EveryCharacterRoundTripsThoughTheSystemConverterLeavesSomeWithoutACode) {
    std::string all;
    // Unlike the test above, every code point from 0x80 up goes in, including those iconv refuses;
    // only the round trip is checked here.
    for (char32_t cp = 0x80; cp < 0x110000; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) all += utf8Of(cp);
    }
    EXPECT_EQ(convertEncoding(convertEncoding(all, "UTF-8", "GB18030"), "GB18030", "UTF-8"), all);
    // Private-use characters the 2022 edition moved to four-byte codes.
    EXPECT_EQ(convertEncoding(utf8Of(0xE78D), "UTF-8", "GB18030"), "\x84\x31\x82\x36");
    EXPECT_EQ(convertEncoding(utf8Of(0xE81E), "UTF-8", "GB18030"), "\x82\x35\x90\x37");
}

TEST(ConvertEncoding, SkipsBytesThatBeginNoCharacter) {
    struct Case {
        const char* what;
        std::string input;
        const char* from;
        std::string expected;
    };
    for (const auto& c : {
             Case{"overlong UTF-8", "a\xC0\xAF" "b", "UTF-8", "ab"},
             Case{"UTF-8 surrogate", "a\xED\xA0\x80" "b", "UTF-8", "ab"},
             Case{"UTF-8 beyond U+10FFFF", "a\xF4\x90\x80\x80" "b", "UTF-8", "ab"},
             Case{"lone GB lead byte at the end", "ab\xD6", "GB18030", "ab"},
             Case{"GB lead byte before a space", "a\xD6 b", "GB18030", "a b"},
             Case{"GB 0x80 and 0xFF", "a\x80\xFF" "b", "GB18030", "ab"},
             Case{"broken four-byte GB", "a\x81\x30\x81 ", "GB18030", "a0 "},
         }) {
        // Each input converts to the other encoding: UTF-8 to GB18030 and GB18030 to UTF-8.
        EXPECT_EQ(convertEncoding(c.input, c.from, std::string(c.from) == "UTF-8" ? "GB18030" : "UTF-8"), c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace velmo
