#include "http/json_reader.h"

#include <gtest/gtest.h>

#include "http/code_pages.h"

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
    EXPECT_EQ(reader["BaseResponse.Ret"].raw(), "0");
    EXPECT_EQ(reader["BaseResponse.ErrMsg"].raw(), "\"\"");
    // Quotes and escapes stay as received; the UTF-8 character comes out in the program's code page.
    EXPECT_EQ(reader["User.NickName"].raw(), "\"\\\"Q\\\" " + fromUtf8("\xE4\xB8\xAD") + "\\u6587\"");
    EXPECT_EQ(reader["User.Sex"].raw(), "1");
    EXPECT_EQ(reader["User.Nothing"].raw(), "null");
    EXPECT_EQ(reader["User.Missing"].raw(), "");
    EXPECT_EQ(reader["User"].raw(), "");  // containers have no scalar text
}

TEST(JsonReader, WalksArraysByPosition) {
    const auto reader = JsonReader::fromUtf8(kReply);
    const auto list = reader["List"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1)["Val"].raw(), "200");
    EXPECT_FALSE(list.at(2).exists());
    std::string keys;
    list.forEachChild([&keys](JsonNode item) { keys += item["Key"].raw(); });
    EXPECT_EQ(keys, "12");
}

TEST(JsonReader, ReadsTextInTheProgramsCodePage) {
    const auto reader = JsonReader::fromText(fromUtf8(kReply));
    EXPECT_EQ(reader["User.NickName"].raw(), "\"\\\"Q\\\" " + fromUtf8("\xE4\xB8\xAD") + "\\u6587\"");
}

TEST(JsonReader, BadRepliesGiveEmptyValues) {
    for (const char* reply : {"", "not json", "{\"a\": ", "{\"a\": [1, 2}", "\xFF\xFE"}) {
        const auto reader = JsonReader::fromUtf8(reply);
        EXPECT_EQ(reader["a"].raw(), "") << reply;
        EXPECT_EQ(reader["a"].size(), 0u) << reply;
    }
}

}  // namespace
}  // namespace velmo
