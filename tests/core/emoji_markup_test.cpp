/*
 * Tests the emoji markup helpers on the backslash-escaped span elements a reply carries.
 * replaceEmojiMarkup rewrites its string in place, turning each element into "*".
 * emojiAsCharacters returns a copy in which each element becomes the character its hex code names,
 * or "*" when the code names none.
 */
#include "core/emoji_markup.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/prompt_bound.h"

namespace velmo {
namespace {

TEST(ReplaceEmojiMarkup, TurnsEachEmojiElementIntoAStar) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const auto& c : {
             // Both closing forms, "</span>" and "<\/span>", count. A ten-digit code is left as
             // typed, and unescaped quotes are not matched at all.
             Case{R"(A<span class=\"emoji emoji1f604\"></span>B)", "A*B"},
             Case{R"(<span class=\"emoji emoji1f604\"><\/span>)", "*"},
             Case{R"(x<span class=\"emoji emoji1f604\"></span>y<span class=\"emoji emoji1f604\"></span>)", "x*y*"},
             Case{R"(<span class=\"emoji emoji2600\"></span><span class=\"emoji emoji1f1e81f1f3\"></span>)", "*<span class=\\\"emoji emoji1f1e81f1f3\\\"></span>"},
             Case{R"(<span class="emoji emoji1f604"></span>)", R"(<span class="emoji emoji1f604"></span>)"},
             Case{"plain", "plain"},
         }) {
        std::string text = c.text;
        // Checked twice: once on the returned value and once on the argument, which is rewritten
        // in place.
        EXPECT_EQ(replaceEmojiMarkup(text), c.expected) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(EmojiAsCharacters, GivesEachEmojiElementItsCharacter) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const auto& c : {
             // As this case shows, 1f604 yields 😄. An element cut off before its closing tag stays
             // unchanged.
             Case{R"(雷阳秀<span class=\"emoji emoji1f604\"></span>)", "雷阳秀😄"},
             Case{R"(<span class=\"emoji emoji2600\"><\/span>x<span class=\"emoji emoji1f339\"></span>)", "☀x🌹"},
             Case{R"(<span class=\"emoji emojizzzz\"></span>)", "*"},     // names no character
             Case{R"(<span class=\"emoji emojid800\"></span>)", "*"},     // a lone surrogate
             Case{R"(<span class=\"emoji emoji1f604\">)", R"(<span class=\"emoji emoji1f604\">)"},  // cut off
             Case{"plain", "plain"},
         }) {
        EXPECT_EQ(emojiAsCharacters(c.text), c.expected) << c.text;
    }
}

TEST(ReplaceEmojiMarkup, ANameFullOfEmojiTakesOnePass) {
    const std::string element = R"(<span class=\"emoji emoji1f604\"></span>)";
    std::string text;
    // The string holds 32000 elements, each followed by "a", so the result must alternate "*a".
    for (int i = 0; i < 32000; ++i) text += element + "a";
    const auto started = std::chrono::steady_clock::now();
    replaceEmojiMarkup(text);
    // A replacement per element over the whole name took seconds; one pass takes milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, test::promptly(std::chrono::milliseconds(1000)));
    std::string expected;
    for (int i = 0; i < 32000; ++i) expected += "*a";
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace velmo
