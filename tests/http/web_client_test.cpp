#include "http/web_client.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Whether a reply's text is short is judged without converting long replies;
// the shortcut must agree with the conversion for every kind of character.
TEST(ReplyTextShorterThan, AgreesWithTheConvertedText) {
    const std::vector<std::string> characters = {
        "a",                 // ASCII: one byte both ways
        "\xC3\xA9",          // é: two bytes both ways
        "\xC2\xA2",          // ¢: two UTF-8 bytes, four GB18030 bytes
        "\xE4\xB8\xAD",      // 中: three UTF-8 bytes, two GB18030 bytes
        "\xE4\xB6\xB5",      // outside GB2312: three UTF-8 bytes, four GB18030 bytes
        "\xF0\x9F\x98\x84",  // an emoji: four bytes both ways
        "\xFF",              // a stray byte: U+FFFD, four GB18030 bytes
    };
    for (const std::string& character : characters) {
        for (const int repeats : {1, 7, 40, 70}) {
            std::string utf8;
            for (int i = 0; i < repeats; ++i) utf8 += character;
            const std::size_t converted = WebClient::replyText(utf8).size();
            for (std::size_t length = 0; length <= utf8.size() * 2 + 2; ++length) {
                ASSERT_EQ(WebClient::replyTextShorterThan(utf8, length), converted < length)
                    << repeats << " x " << character << ", length " << length;
            }
        }
    }
}

}  // namespace
}  // namespace velmo
