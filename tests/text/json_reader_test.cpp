/*
 * Tests for JsonReader, which reads a reply given as UTF-8 or as code-page text and looks values
 * up by dotted paths and array positions. Each scalar gives back its source text unchanged. A
 * reply that is not one complete, valid JSON value gives a reader that is not valid, and its
 * lookups give empty text and zero size. Most tests read the shared kReply.
 */
#include "text/json_reader.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"

namespace velmo {
namespace {

// Written the way the service writes JSON: one key per line, a space after each colon.
const std::string kReply =
    "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"Count\": 2,\n"
    "\"User\": {\n\"NickName\": \"\\\"Q\\\" \xE4\xB8\xAD\\u6587\",\n\"Sex\": 1,\n\"Nothing\": null\n}\n,\n"
    "\"List\": [{\n\"Key\": 1,\n\"Val\": 100\n}\n, {\n\"Key\": 2,\n\"Val\": 200\n}\n]\n}\n";

TEST(JsonReader, GivesRawSourceTextOfScalars) {
    const auto reader = JsonReader::fromUtf8(kReply);
    ASSERT_TRUE(reader.valid());
    // Numbers come back as written, not as parsed values, and an empty string keeps its two
    // quotes.
    EXPECT_EQ(reader["BaseResponse.Ret"].raw(), "0");
    EXPECT_EQ(reader["BaseResponse.ErrMsg"].raw(), "\"\"");
    // Quotes and escapes stay as received; the UTF-8 character comes out in the program's code page.
    EXPECT_EQ(reader["User.NickName"].raw(), "\"\\\"Q\\\" " + fromUtf8("\xE4\xB8\xAD") + "\\u6587\"");
    EXPECT_EQ(reader["User.Sex"].raw(), "1");
    EXPECT_EQ(reader["User.Nothing"].raw(), "null");
    // A missing path gives empty text, the same as the container checked on the next line.
    EXPECT_EQ(reader["User.Missing"].raw(), "");
    EXPECT_EQ(reader["User"].raw(), "");  // containers have no scalar text
}

TEST(JsonReader, WalksArraysByPosition) {
    const auto reader = JsonReader::fromUtf8(kReply);
    const auto list = reader["List"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1)["Val"].raw(), "200");
    // Positions count from zero, so with two items index 2 is past the end and gives a node that
    // does not exist.
    EXPECT_FALSE(list.at(2).exists());
    std::string keys;
    // forEachChild visits the items in array order, so their keys join to "12".
    list.forEachChild([&keys](JsonNode item) { keys += item["Key"].raw(); });
    EXPECT_EQ(keys, "12");
}

TEST(JsonReader, ReadsTextInTheProgramsCodePage) {
    // fromText takes text already in the program's code page, so the converted kReply must give
    // the same NickName as reading the UTF-8 directly.
    const auto reader = JsonReader::fromText(fromUtf8(kReply));
    EXPECT_EQ(reader["User.NickName"].raw(), "\"\\\"Q\\\" " + fromUtf8("\xE4\xB8\xAD") + "\\u6587\"");
}

TEST(JsonReader, BadRepliesGiveEmptyValues) {
    // The cases are empty input, non-JSON text, a cut-off value, a mismatched bracket and two
    // stray bytes.
    for (const char* reply : {"", "not json", "{\"a\": ", "{\"a\": [1, 2}", "\xFF\xFE"}) {
        const auto reader = JsonReader::fromUtf8(reply);
        EXPECT_EQ(reader["a"].raw(), "") << reply;
        EXPECT_EQ(reader["a"].size(), 0u) << reply;
    }
}

TEST(JsonReader, OnlyCompleteValidJsonIsRead) {
    struct Case {
        std::string reply;
        bool valid;
    };
    // nested(2) gives "[[]]". 1024 levels pass and 1025 fail, which puts the depth limit at 1024.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Trailing text, a second document, partial literals, leading zeros and unknown escapes are
    // refused, while trailing whitespace and a bare top-level scalar are accepted.
    for (const auto& c : {
             Case{"[1,n,n]", false},
             Case{"{\"a\":1} garbage", false},
             Case{"{\"a\":1}{\"a\":2}", false},
             Case{"{\"a\":tru}", false},
             Case{"{\"a\":01}", false},
             Case{"{\"a\":\"\\x\"}", false},
             Case{nested(1024), true},
             Case{nested(1025), false},
             Case{nested(30000), false},
             Case{"{\"User\":{\"NickName\":\"x\"},\"x\":" + std::string(200000, '['), false},
             Case{"{\"a\":1}\r\n", true},
             Case{"\"webwx\"", true},
             Case{" 12 ", true},
         }) {
        const auto reader = JsonReader::fromUtf8(c.reply);
        EXPECT_EQ(reader.valid(), c.valid) << c.reply.substr(0, 40);
        // Refused input reads as empty, not as the part read before the error. In the two-document
        // case, "a" does not come back as 1.
        if (!c.valid) {
            EXPECT_EQ(reader["a"].raw(), "") << c.reply.substr(0, 40);
        }
    }
}

TEST(JsonReader, AScalarReplyIsItsOwnRoot) {
    EXPECT_EQ(JsonReader::fromUtf8("\"webwx\"").root().raw(), "\"webwx\"");
    // Whitespace around a top-level scalar is dropped, so " 12 \n" roots at "12".
    EXPECT_EQ(JsonReader::fromUtf8(" 12 \n").root().raw(), "12");
}

TEST(JsonReader, AnInvalidByteStandsForOneCharacter) {
    const auto reader = JsonReader::fromUtf8("{\"NickName\":\"bad\xFFname\",\"Sex\":1}");
    ASSERT_TRUE(reader.valid());
    // The invalid byte becomes one character and the string still closes, so the next key Sex
    // reads as usual.
    EXPECT_EQ(reader["NickName"].raw(), fromUtf8("\"bad\xEF\xBF\xBDname\""));
    EXPECT_EQ(reader["Sex"].raw(), "1");
}

}  // namespace
}  // namespace velmo
