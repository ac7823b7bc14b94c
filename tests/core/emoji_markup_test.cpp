#include "core/emoji_markup.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(ReplaceEmojiMarkup, TurnsEachEmojiElementIntoAStar) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const auto& c : {
             Case{R"(A<span class=\"emoji emoji1f604\"></span>B)", "A*B"},
             Case{R"(<span class=\"emoji emoji1f604\"><\/span>)", "*"},
             Case{R"(x<span class=\"emoji emoji1f604\"></span>y<span class=\"emoji emoji1f604\"></span>)", "x*y*"},
             Case{R"(<span class=\"emoji emoji2600\"></span><span class=\"emoji emoji1f1e81f1f3\"></span>)", "*<span class=\\\"emoji emoji1f1e81f1f3\\\"></span>"},
             Case{R"(<span class="emoji emoji1f604"></span>)", R"(<span class="emoji emoji1f604"></span>)"},
             Case{"plain", "plain"},
         }) {
        std::string text = c.text;
        EXPECT_EQ(replaceEmojiMarkup(text), c.expected) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

}  // namespace
}  // namespace velmo
