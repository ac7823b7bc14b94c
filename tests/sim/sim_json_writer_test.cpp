/*
 * Checks the simulated service's JSON writer in two ways. Layout tests build replies with SimJson
 * and compare write() to a literal string, line by line. Text tests check what simJsonEscape
 * escapes in plain texts and in URLs. They also parse the written object with the program's
 * JsonReader, so the writer and reader must agree on every byte, and then check that
 * simJsonUnquote turns the raw value back into the original text.
 */
#include "sim/sim_json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "text/json_reader.h"

namespace velmo {
namespace {

// The service's layout, written out by hand: a nested object closes on its
// own line with the comma on the next; objects in an array are joined by a
// line holding ",{"; an array closes with "]," on the line after its last object.
TEST(SimJsonLayout, MatchesTheServicesLineStructure) {
    SimJson pair1 = SimJson::object();
    pair1.add("Key", 1).add("Val", 651250230);
    SimJson pair2 = SimJson::object();
    pair2.add("Key", 1000).add("Val", 1493926081);
    SimJson list = SimJson::array();
    list.push(std::move(pair1)).push(std::move(pair2));
    SimJson key = SimJson::object();
    key.add("Count", 2).add("List", std::move(list));
    SimJson base = SimJson::object();
    base.add("Ret", 0).add("ErrMsg", "");

    // The reply holds one of each kind of member: a nested object, an empty array, an array of
    // objects, a URL and an empty object, so that every closing rule is used once.
    SimJson reply = SimJson::object();
    reply.add("BaseResponse", std::move(base))
        .add("Count", 0)
        .add("ContactList", SimJson::array())
        .add("SyncKey", std::move(key))
        .addUrl("HeadImgUrl", "/cgi-bin/mmwebwx-bin/webwxgeticon?seq=1&username=@a")
        .add("Profile", SimJson::object());

    // Empty containers stay on their member's line as "[]" and "{}". Only a non-empty object
    // closes on a line of its own. The HeadImgUrl slashes come out as "\/" only because addUrl was
    // used; add leaves "/" as it is.
    EXPECT_EQ(reply.write(),
              "{\n"
              "\"BaseResponse\": {\n"
              "\"Ret\": 0,\n"
              "\"ErrMsg\": \"\"\n"
              "}\n"
              ",\n"
              "\"Count\": 0,\n"
              "\"ContactList\": [],\n"
              "\"SyncKey\": {\n"
              "\"Count\": 2,\n"
              "\"List\": [{\n"
              "\"Key\": 1,\n"
              "\"Val\": 651250230\n"
              "}\n"
              ",{\n"
              "\"Key\": 1000,\n"
              "\"Val\": 1493926081\n"
              "}\n"
              "]\n"
              "}\n"
              ",\n"
              "\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgeticon?seq=1&username=@a\",\n"
              "\"Profile\": {}\n"
              "}\n");
}

TEST(SimJsonLayout, ArrayFollowedByAMemberTakesItsCommaOnTheClosingLine) {
    SimJson entry = SimJson::object();
    entry.add("Uin", 0);
    SimJson list = SimJson::array();
    list.push(std::move(entry));
    SimJson reply = SimJson::object();
    reply.add("MemberList", std::move(list)).add("Seq", 0);
    // Compare the nested object in the test above, whose comma sits on its own line. Here the
    // array's closing line is "]," and it carries the comma for the member that follows.
    EXPECT_EQ(reply.write(), "{\n\"MemberList\": [{\n\"Uin\": 0\n}\n],\n\"Seq\": 0\n}\n");
}

TEST(SimJsonText, EscapesOnlyWhatJsonNeedsAndWritesUtf8AsItIs) {
    const struct {
        const char* name;
        std::string text;
        bool url;
        std::string written;
    } cases[] = {
        {"plain Chinese", "张伟", false, "张伟"},
        {"outside the BMP", "𠀀小宝", false, "𠀀小宝"},
        {"quotes", "阿\"强\"", false, "阿\\\"强\\\""},
        {"backslash", "Kevin\\王", false, "Kevin\\\\王"},
        {"emoji markup", "<span class=\"emoji emoji1f604\"></span>", false,
         "<span class=\\\"emoji emoji1f604\\\"></span>"},
        {"line break and tab", "a\nb\tc\r", false, "a\\nb\\tc\\r"},
        {"other control character", std::string("a\x01z"), false, "a\\u0001z"},
        {"slash in a text", "a/b", false, "a/b"},
        {"slash in a URL", "/cgi-bin/x?a=1", true, "\\/cgi-bin\\/x?a=1"},
    };
    // Each case is checked twice: once on the escaped text alone, and once after a write, parse
    // and unquote round trip. That second check catches a writer and reader that each look right
    // but disagree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simJsonEscape(c.text, c.url), c.written);
        // The program's reader keeps the source text: quotes and escapes as written.
        SimJson object = SimJson::object();
        object.add("V", c.url ? SimJson::url(c.text) : SimJson::text(c.text));
        const JsonReader reader = JsonReader::fromUtf8(object.write());
        ASSERT_TRUE(reader.valid());
        // rawUtf8 gives the value as it stands in the source, quotes and escapes included. So it
        // must equal exactly what simJsonEscape produced, wrapped in quotes.
        EXPECT_EQ(reader["V"].rawUtf8(), "\"" + c.written + "\"");
        EXPECT_EQ(simJsonUnquote(reader["V"].rawUtf8()), c.text);
    }
}

TEST(SimJsonText, UnquoteDecodesWhatOtherWritersSend) {
    const struct {
        const char* raw;
        std::string value;
    } cases[] = {
        {R"("\u4f60\u597d")", "你好"},
        {R"("\ud840\udc00")", "𠀀"},
        {R"("a\/b")", "a/b"},
        {R"("line\nbreak")", "line\nbreak"},
        {R"("")", ""},
        {"12345", "12345"},
        {R"("\uZZZZ")", "\\uZZZZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(simJsonUnquote(c.raw), c.value);
    }
}

}  // namespace
}  // namespace velmo
