/*
 * Checks three helpers used when the session starts: syncKeyForms, which turns the SyncKey of an
 * init reply into a query form, a list form and a count; sexText, which names the sex code; and
 * fillTemplate, which fills a request body template. The rows are fixed JSON texts read with
 * JsonReader.
 */
#include "session/session_init.h"

#include <gtest/gtest.h>

#include "core/body_template.h"
#include "core/reply_values.h"
#include "text/code_pages.h"
#include "text/json_reader.h"

namespace velmo {
namespace {

// count and list are spliced in raw, so a row can give a non-numeric count such as a quoted
// string.
std::string syncKeyReply(const char* count, const char* list) {
    return std::string("{\n\"SyncKey\": {\n\"Count\": ") + count + ",\n\"List\": [" + list + "]\n}\n}\n";
}

// Joins each pair as Key_Val with a percent-encoded vertical bar between pairs for the query form.
// The list form drops the newlines and keeps each pair's JSON. With Count 5 and two pairs, only
// two are used and the count reads "2". A non-numeric count, no SyncKey or text that is not JSON
// all give empty forms and "0".
TEST(SyncKeyForms, UsesTheSmallerOfCountAndList) {
    const char* twoPairs = "{\n\"Key\": 1,\n\"Val\": 100\n}\n,{\n\"Key\": 2,\n\"Val\": 200\n}\n";
    struct Case {
        const char* what;
        std::string reply;
        SyncKeyForms expected;
    };
    for (const auto& c : {
             Case{"two pairs", syncKeyReply("2", twoPairs),
                  {"1_100%7C2_200", R"({"Key": 1,"Val": 100},{"Key": 2,"Val": 200})", "2"}},
             Case{"count above the list", syncKeyReply("5", twoPairs),
                  {"1_100%7C2_200", R"({"Key": 1,"Val": 100},{"Key": 2,"Val": 200})", "2"}},
             Case{"count below the list", syncKeyReply("1", twoPairs), {"1_100", R"({"Key": 1,"Val": 100})", "1"}},
             Case{"count not a number", syncKeyReply("\"x\"", twoPairs), {"", "", "0"}},
             Case{"no SyncKey", "{\"Ret\": 0}", {"", "", "0"}},
             Case{"not JSON", "", {"", "", "0"}},
         }) {
        const SyncKeyForms forms = syncKeyForms(JsonReader::fromUtf8(c.reply));
        EXPECT_EQ(forms.query, c.expected.query) << c.what;
        EXPECT_EQ(forms.list, c.expected.list) << c.what;
        EXPECT_EQ(forms.count, c.expected.count) << c.what;
    }
}

TEST(SexText, NamesOneAndTwoAndNothingElse) {
    EXPECT_EQ(toUtf8(sexText("1")), "男");
    EXPECT_EQ(toUtf8(sexText("2")), "女");
    for (const char* other : {"0", "", "3", "null"}) EXPECT_EQ(toUtf8(sexText(other)), "未知") << other;
}

TEST(FillTemplate, FillsInOnePassAndEscapesValues) {
    const char* bodyTemplate = R"({"Uin":#uin,"Sid":"#sid","Skey":"#skey","List":[#synckey2],"D":"#d"})";
    EXPECT_EQ(fillTemplate(bodyTemplate,
                           {{"#uin", "123"}, {"#sid", "#skey"}, {"#skey", "@crypt_1"}, {"#synckey2", "{}"}, {"#d", "e1"}}),
              R"({"Uin":123,"Sid":"#skey","Skey":"@crypt_1","List":[{}],"D":"e1"})");
    EXPECT_EQ(fillTemplate(R"({"Name":"#n"})", {{"#n", "a\"b\\c\nd"}}), R"({"Name":"a\"b\\c\nd"})");
}

}  // namespace
}  // namespace velmo
