// The contact reader against the generic reading it replaced: on a generated
// 5,000-friend reply and on replies that bend the format, both must give the
// same records, byte for byte, the same group chats, the same Seq, and the
// same judgement of what is JSON.
#include "contacts/contact_page.h"

#include <gtest/gtest.h>

#include <random>

#include "contacts/contact_retrieval.h"
#include "core/contact_fields.h"
#include "core/emoji_markup.h"
#include "core/reply_values.h"
#include "text/json_reader.h"
#include "sim/sim_scenario.h"
#include "sim/sim_service_formats.h"
#include "support/json_edits.h"

namespace velmo {
namespace {

// The reading the contact reader replaced: the reply parsed into the generic
// table, each field taken as raw JSON text in GB18030, then cleaned.
namespace generic {

// Emoji markup is replaced before any quote is erased, because the markup holds escaped quotes
// that erasing would break apart. The URL loses only its enclosing quotes. Every other text loses
// every quote, even one after a backslash, so an escaped quote leaves its backslash behind. Sex is
// turned into its text last, once its quotes are gone.
ContactRecord cleaned(ContactRecord record) {
    // Emoji first: the markup's own quotes are escaped ones, which quote removal would break.
    replaceEmojiMarkup(record.nickName);
    replaceEmojiMarkup(record.signature);
    std::erase(record.userName, '"');
    std::erase(record.nickName, '"');
    // stripQuotes removes one quote at either end only, so a quote inside the URL stays.
    record.headImgUrl = stripQuotes(record.headImgUrl);
    for (Text* field : {&record.alias, &record.sex, &record.province, &record.city, &record.signature, &record.remarkName,
                        &record.pyInitial, &record.remarkPyInitial, &record.encryChatRoomId}) {
        std::erase(*field, '"');
    }
    // sexText is given the bare value: a raw "2" string and a raw 2 number both reach it as 2.
    record.sex = sexText(record.sex);
    return record;
}

// Each child's raw JSON text, escapes and quotes included, goes to the field its key names. Keys
// that name no field are dropped. The record is cleaned the same way as the page reader's records.
ContactRecord record(const JsonNode& member) {
    ContactRecord record;
    member.forEachChild([&record](const JsonNode& field) {
        const std::string_view key = field.key();
        Text* target = key == "UserName"          ? &record.userName
                       : key == "NickName"        ? &record.nickName
                       : key == "HeadImgUrl"      ? &record.headImgUrl
                       : key == "Alias"           ? &record.alias
                       : key == "Sex"             ? &record.sex
                       : key == "Province"        ? &record.province
                       : key == "City"            ? &record.city
                       : key == "Signature"       ? &record.signature
                       : key == "RemarkName"      ? &record.remarkName
                       : key == "PYInitial"       ? &record.pyInitial
                       : key == "RemarkPYInitial" ? &record.remarkPyInitial
                       : key == "EncryChatRoomId" ? &record.encryChatRoomId
                                                  : nullptr;
        // The first member of a name counts, as with every lookup.
        if (target != nullptr && target->empty()) *target = field.raw();
    });
    // Raw text keeps the JSON escape for a slash, so "\/cgi-bin" becomes "/cgi-bin" here. That
    // happens only for the URL and only before cleaning.
    record.headImgUrl = replaceAll(record.headImgUrl, "\\/", "/");
    return cleaned(std::move(record));
}

// Friends and groups are kept in reply order. seq is the raw JSON text of Seq, and isJson says
// whether the whole reply parsed.
struct Page {
    std::vector<ContactRecord> friends;
    std::vector<ContactRecord> groups;
    Text seq;
    bool isJson = false;
};

// Each member of MemberList is sorted by two tests that are independent of each other. A member
// can be a friend, a group, both, or neither.
Page read(std::string_view utf8Reply) {
    const auto json = JsonReader::fromUtf8(utf8Reply);
    Page page{.isJson = json.valid()};
    json["MemberList"].forEachChild([&page](const JsonNode& member) {
        // A friend has an AttrStatus of two or more characters once quotes are removed. 12 or 123
        // make a friend; 0 or 5 do not.
        const bool isFriend = removeQuotes(member["AttrStatus"].raw()).size() > 1;
        // A member is a group if its raw URL holds the group image's name anywhere, even in the
        // middle of a longer word.
        const bool isGroup = member["HeadImgUrl"].raw().find("webwxgetheadimg") != Text::npos;
        if (!isFriend && !isGroup) return;
        // A member that is both goes to the groups here and to the friends on the next line, so it
        // appears in both lists.
        if (isFriend && isGroup) page.groups.push_back(record(member));
        (isFriend ? page.friends : page.groups).push_back(record(member));
    });
    // Seq is raw text, so a string Seq keeps its quotes and a missing one gives whatever the
    // reader yields for an absent key.
    page.seq = json["Seq"].raw();
    return page;
}

}  // namespace generic

// Every named field and both counters go into one line, so a failed comparison shows the whole
// record and which field differs.
std::string describe(const ContactRecord& r) {
    std::string text;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        text += std::string(kContactFieldNames[i]) + "=[" + fieldOf(r, static_cast<ContactField>(i)) + "] ";
    }
    return text + "zombie=" + std::to_string(r.zombieState) + " members=" + std::to_string(r.memberCount);
}

// Sizes are checked first so the loop can't index past the shorter list. ASSERT stops at the first
// record that differs.
void expectSameRecords(const std::vector<ContactRecord>& expected, const std::vector<ContactRecord>& actual,
                       const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(describe(actual[i]), describe(expected[i])) << what << ", record " << i;
    }
}

// The generic reading of the same text is the expected result for the page reader's return value,
// records and Seq.
void expectSameReading(const std::string& reply, const std::string& what) {
    const generic::Page expected = generic::read(reply);
    // read takes a mutable string, so it is handed a copy and the reply itself is not passed in.
    std::string bytes = reply;
    ContactPage page;
    EXPECT_EQ(ContactPageReader().read(bytes, page), expected.isJson) << what;
    // Friends are held in another container and are copied into a vector through their iterators
    // to be compared as records.
    expectSameRecords(expected.friends, {page.friends.begin(), page.friends.end()}, what + ", friends");
    expectSameRecords(expected.groups, page.groups, what + ", groups");
    EXPECT_EQ(page.seq, expected.seq) << what;
}

// The demo scenario's 5,000 friends, some of them given what the service's
// texts can hold: emoji markup, escaped quotes and backslashes, characters
// outside GB2312 (beyond the BMP too), \u escapes and escaped slashes.
std::string generatedReply() {
    // The demo scenario has 5,000 contacts. Only the names below are changed, at intervals that
    // rarely meet.
    SimScenario scenario = SimScenario::demo(5000);
    const std::vector<std::string> names = {
        "\xF0\x9F\x98\x80 smile",                                // a raw emoji, outside the BMP
        "\xE4\xB6\xB5\xE4\xB8\xBD",                              // 㐵丽: outside GB2312
        "\xF0\xA0\x80\x80\xE5\xB0\x8F",                          // 𠀀小
        "Zo\xC3\xAB \xE2\x82\xAC",                               // Zoë €
        "say \"hi\" <span class=\"emoji emoji1f604\"></span>",  // quotes and markup
        "back\\slash",
        "<span class=\"emoji emoji\xE4\xB8\xAD\"></span>",        // markup around a character the pattern counts in bytes
    };
    // i is incremented before each use, so the first contact counts as 1 and the seventh is the
    // first nickname changed.
    std::size_t i = 0;
    for (SimContact& contact : scenario.contacts) {
        ++i;
        if (i % 7 == 0) contact.nickName += names[i % names.size()];
        // Every eleventh signature gets a name put in front of it, chosen by i / 11. For example,
        // i = 22 picks names[2].
        if (i % 11 == 0) contact.signature = names[(i / 11) % names.size()] + contact.signature;
        if (i % 13 == 0) contact.remarkName = names[(i / 13) % names.size()];
        if (i % 17 == 0) contact.province = names[(i / 17) % names.size()];
        // Quotes are added around every nineteenth alias; the writer must escape them.
        if (i % 19 == 0) contact.alias = "\"" + contact.alias + "\"";
    }
    // The reply is written the way the simulated service writes it, for the scenario's own user
    // and key.
    std::string json =
        simContactPageJson(scenario.contacts, {.skey = "@crypt_0_0", .selfUin = scenario.self.uin}, 0).write();
    // Escapes the service's writer never makes, in a few names.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"NickName\": \"\xE5\x88\x98", "\"NickName\": \"\\u5218\\/"},
                                   {"\"RemarkName\": \"\xE5\xBC\xA0", "\"RemarkName\": \"\\ud83d\\ude00\\u5f20"}}) {
        // After each replacement the search goes on past the new text, so an inserted escape is
        // never scanned or replaced again.
        for (std::size_t at = json.find(from); at != std::string::npos; at = json.find(from, at + to.size())) {
            json.replace(at, from.size(), to);
        }
    }
    return json;
}

TEST(ContactPageReader, ReadsAGenerated5000FriendReplyExactlyAsTheGenericReaderDid) {
    const std::string reply = generatedReply();
    ASSERT_NE(reply.find("\\u5218"), std::string::npos);
    ASSERT_NE(reply.find("emoji1f604"), std::string::npos);
    const generic::Page expected = generic::read(reply);
    // At least the scenario's 5,000 friends must have been read; otherwise the comparison would
    // pass on an empty page.
    ASSERT_GE(expected.friends.size(), 5000u);
    expectSameReading(reply, "the generated reply");

    // A record of a group chat's members is read from the generic table the same way.
    const auto json = JsonReader::fromUtf8(reply);
    std::vector<ContactRecord> expectedRecords;
    std::vector<ContactRecord> records;
    json["MemberList"].forEachChild([&](const JsonNode& member) {
        expectedRecords.push_back(generic::record(member));
        records.push_back(readContactRecord(member));
    });
    expectSameRecords(expectedRecords, records, "records of the generic table");
}

TEST(ContactPageReader, ReadsRepliesThatBendTheFormatAsTheGenericReaderDid) {
    // This member is a friend, since 123 has three characters, and not a group, since its URL
    // holds only the icon name.
    const std::string person = R"("UserName": "@p", "NickName": "P", "AttrStatus": 123, "HeadImgUrl": "\/cgi-bin\/webwxgeticon")";
    struct Case {
        const char* what;
        std::string reply;
    };
    // The cases cover repeated keys, values of the wrong kind, escaped keys, members and lists of
    // the wrong shape, several kinds of invalid JSON, nesting on both sides of 1,024 levels, and
    // bytes that are not valid UTF-8. The readers must agree on all of them.
    const std::vector<Case> cases = {
        {"a second member of a name is ignored",
         R"({"MemberList": [{"UserName": "@a", "UserName": "@b", "AttrStatus": 12, "AttrStatus": 0}], "Seq": 1, "Seq": 22})"},
        {"an object or array value gives way to a later text",
         R"({"MemberList": [{"NickName": {"x": 1}, "NickName": "late", "UserName": [], "UserName": "@u", "AttrStatus": 99}]})"},
        {"an object or array as the first AttrStatus or HeadImgUrl decides",
         R"({"MemberList": [{"AttrStatus": [1, 2], "AttrStatus": 99, "UserName": "@x"},
                            {"HeadImgUrl": {}, "HeadImgUrl": "webwxgetheadimg", "AttrStatus": 0, "UserName": "@@y"}]})"},
        {"escaped names", R"({"Member\u004cist": [{"\u0055serName": "@e", "Nick\u004eame": "n", "AttrStat\u0075s": 77}],
                            "S\u0065q": "9\"9"})"},
        {"members held as an object's values",
         R"({"MemberList": {"a": {)" + person + R"(}, "b": 5, "c": [1]}, "Seq": 3})"},
        {"MemberList that is no list", R"({"MemberList": 5, "Seq": null})"},
        {"members that are no objects", R"({"MemberList": [1, "two", null, [{"AttrStatus": 99}]], "Seq": 0})"},
        {"AttrStatus as a text", R"({"MemberList": [{"AttrStatus": "\"1\"", "UserName": "@q"}, {"AttrStatus": "ab"}]})"},
        {"AttrStatus of one character beyond ASCII", R"({"MemberList": [{"AttrStatus": "é", "UserName": "@r"}]})"},
        {"a group image named at a URL's start or end, after other h's, or only in part",
         R"({"MemberList": [{"HeadImgUrl": "webwxgetheadimg", "UserName": "@@a"}, {"HeadImgUrl": "hh\/hhhhhhhh\/webwxgetheadimgx",
                             "UserName": "@@b"}, {"HeadImgUrl": "xwebwxgethead", "UserName": "@c", "AttrStatus": 10},
                            {"HeadImgUrl": "ebwxgetheadimg", "UserName": "@d"}, {"HeadImgUrl": "h", "UserName": "@e"}]})"},
        {"a group image named in a text beyond ASCII",
         R"({"MemberList": [{"HeadImgUrl": "中webwxgetheadimg", "UserName": "@@g", "Sex": "2"}]})"},
        {"values of every kind", R"({"MemberList": [{"AttrStatus": 1e5, "Sex": true, "NickName": -0.5, "Alias": null,
                                     "Signature": "\ud83d\ude00\\", "Province": "\/\"", "UserName": "@k"}], "Seq": 1.50})"},
        {"member counts that are no count",
         R"({"MemberCount": 123456789012345678901234, "MemberCount": -5, "MemberList": [{)" + person +
             R"(}], "MemberCount": "x", "Seq": 4})"},
        {"a member count far above the members", R"({"MemberCount": 4000000000, "MemberList": [{)" + person + "}]}"},
        {"a root that is no object", R"([{"MemberList": [{)" + person + R"(}]}])"},
        {"a number alone", "12345"},
        {"trailing garbage", R"({"MemberList": [{)" + person + R"(}], "Seq": 5} x)"},
        {"a bad literal", R"({"MemberList": [{)" + person + R"(, "Uin": tru}], "Seq": 5})"},
        {"a bad number", R"({"MemberList": [{)" + person + R"(, "Uin": 01}], "Seq": 5})"},
        {"a bad escape", R"({"MemberList": [{)" + person + R"(, "City": "\q"}], "Seq": 5})"},
        {"cut short", R"({"MemberList": [{)" + person + R"(}], "Seq": 5)"},
        {"nested deeper than 1,024",
         R"({"MemberList": [{)" + person + R"(, "X": )" + std::string(1100, '[') + std::string(1100, ']') + "}]}"},
        {"nested 1,000 deep", R"({"MemberList": [{)" + person + R"(, "X": )" + std::string(1000, '[') +
                                  std::string(1000, ']') + "}], \"Seq\": 12}"},
        {"a stray byte", "{\"MemberList\": [{\"UserName\": \"@s\xFF\", \"NickName\": \"a\xE4\xB8\", \"AttrStatus\": 99}], \"Seq\": 7}"},
        {"a stray byte and bad JSON", "{\"MemberList\": [{\"UserName\": \"@s\xFF\", \"AttrStatus\": 99}], \"Seq\": 7"},
        {"an unmappable character", "{\"MemberList\": [{\"NickName\": \"a\xEF\xBF\xBE" "b\", \"AttrStatus\": 99}]}"},
    };
    // Each case's name labels its failures.
    for (const Case& c : cases) expectSameReading(c.reply, c.what);
}

// Thousands of small random edits to one valid reply must still be read the same way by both
// readers.
TEST(ContactPageReader, ReadsEditedRepliesAsTheGenericReaderDid) {
    // base holds one friend with quotes and emoji markup, and one group that has a nested
    // MemberList of its own.
    const std::string base =
        R"({"MemberCount": 2, "MemberList": [{"UserName": "@a", "NickName": "A\"x\" <span class=\"emoji emoji1f604\"></span>",)"
        R"( "AttrStatus": 123, "HeadImgUrl": "\/cgi-bin\/webwxgeticon", "Sex": 1, "Signature": "s", "PYInitial": "A"},)"
        R"( {"UserName": "@@g", "HeadImgUrl": "\/webwxgetheadimg?x", "AttrStatus": 0, "MemberList": [{"UserName": "@m"}]}],)"
        R"( "Seq": 7})";
    // A fixed seed makes every run make the same edits, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        const std::string reply = test::editedJson(base, random, 2);
        // The edited reply serves as its own label, so a failure shows the exact text.
        expectSameReading(reply, reply);
        // The loop stops at the first failure so that one fault can't report thousands of times.
        if (::testing::Test::HasFailure()) return;
    }
}

// The group image's name is looked for in the URL as the program's code page has it:
// "皐" is B0 77 in GB18030, its second byte the "w" that begins the name.
TEST(ContactPageReader, FindsTheGroupImageInTheCodePagesBytes) {
    std::string reply = R"({"MemberList": [{"UserName": "@@g", "HeadImgUrl": "皐ebwxgetheadimg", "AttrStatus": 0},)"
                        R"( {"UserName": "@@h", "HeadImgUrl": "皐ebwxgetheadimx", "AttrStatus": 0}]})";
    ContactPage page;
    // Only the first URL has the full name in its code-page bytes; the second ends in x, so it is
    // no group.
    ASSERT_TRUE(ContactPageReader().read(reply, page));
    ASSERT_EQ(page.groups.size(), 1u);
    EXPECT_EQ(page.groups[0].userName, "@@g");
}

TEST(ContactPageReader, AddsPageAfterPage) {
    // Each page holds one member who is a friend, since AttrStatus 99 has two characters, and the
    // Seq is given as raw JSON text.
    const auto page = [](const std::string& name, const std::string& seq) {
        return R"({"MemberList": [{"UserName": ")" + name + R"(", "AttrStatus": 99}], "Seq": )" + seq + "}";
    };
    ContactPageReader reader;
    ContactPage contacts;
    std::string first = page("@one", "\"1234\"");
    std::string notJson = "<html>busy</html>";
    std::string second = page("@two", "0");
    EXPECT_TRUE(reader.read(first, contacts));
    // A string Seq keeps its quotes.
    EXPECT_EQ(contacts.seq, "\"1234\"");
    EXPECT_FALSE(reader.read(notJson, contacts));
    // A reply that is not JSON returns false and empties the Seq.
    EXPECT_EQ(contacts.seq, "");
    EXPECT_TRUE(reader.read(second, contacts));
    EXPECT_EQ(contacts.seq, "0");
    // Friends pile up across reads: the failed read in between adds none and drops none.
    ASSERT_EQ(contacts.friends.size(), 2u);
    EXPECT_EQ(contacts.friends[0].userName, "@one");
    EXPECT_EQ(contacts.friends[1].userName, "@two");
}

}  // namespace
}  // namespace velmo
