/*
 * Tests cover the reader's cleaning of contact texts, the sorting of a contact reply's members
 * into friends and group chats, and the contact lists built from them. Replies are built in the
 * service's layout from member objects, with MemberCount matching the members and Seq written as
 * raw JSON. For the list tests, friends are built so that each user name spells out its sort keys,
 * and the order after a sort can be read straight from the names. The list tests check the
 * letter-by-letter sort and check that the lookup index, remark names and zombie marks follow
 * friends to their new positions.
 */
#include <gtest/gtest.h>

#include <map>

#include "contacts/contact_page.h"
#include "core/contact_lists.h"
#include "core/reply_values.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

// Newlines around the fields follow the service's layout.
std::string member(const std::string& fields) { return "{\n" + fields + "\n}\n"; }

// Members are joined with commas, and MemberCount is their number. seq is pasted in unquoted, so a
// string Seq needs its quotes from the caller.
std::string contactReply(const std::vector<std::string>& members, const std::string& seq) {
    std::string list;
    for (const auto& m : members) list += (list.empty() ? "" : ",") + m;
    return std::string("{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"MemberCount\": " +
                    std::to_string(members.size()) + ",\n\"MemberList\": [" + list + "],\n\"Seq\": " + seq + "\n}\n");
}

TEST(StripQuotes, RemovesOnlyTheEnclosingQuotes) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Across these cases, one quote is removed at either end, inner quotes stay, and a lone quote
    // or an empty text gives an empty text.
    for (const auto& c : {Case{"\"abc\"", "abc"}, Case{"\"a\"b\"", "a\"b"}, Case{"abc", "abc"}, Case{"\"abc", "abc"},
                          Case{"abc\"", "abc"}, Case{"\"", ""}, Case{"\"\"", ""}, Case{"", ""}}) {
        EXPECT_EQ(stripQuotes(c.text), c.expected) << c.text;
    }
}

// Of the five members, @friend is a friend, @account and @nothing are neither, @@group is a group,
// and @@both lands in both lists.
TEST(ReadContactPage, SortsMembersIntoFriendsAndGroupChats) {
    const std::string reply = contactReply(
        {member("\"UserName\": \"@friend\",\n\"AttrStatus\": 12345,\n\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgeticon?u=1\""),
         member("\"UserName\": \"@account\",\n\"AttrStatus\": 0,\n\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgeticon?u=2\""),
         member("\"UserName\": \"@@group\",\n\"AttrStatus\": 0,\n\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgetheadimg?u=3\""),
         member("\"UserName\": \"@@both\",\n\"AttrStatus\": 99,\n\"HeadImgUrl\": \"\\/webwxgetheadimg\""),
         member("\"UserName\": \"@nothing\"")},
        "12345");
    const ContactPage page = readContactPage(reply);
    ASSERT_EQ(page.friends.size(), 2u);
    EXPECT_EQ(page.friends[0].userName, "@friend");
    // The URL's escaped slashes come out as plain slashes.
    EXPECT_EQ(page.friends[0].headImgUrl, "/cgi-bin/mmwebwx-bin/webwxgeticon?u=1");
    EXPECT_EQ(page.friends[1].userName, "@@both");
    ASSERT_EQ(page.groups.size(), 2u);
    EXPECT_EQ(page.groups[0].userName, "@@group");
    EXPECT_EQ(page.groups[1].userName, "@@both");
    EXPECT_EQ(page.seq, "12345");
}

TEST(ReadContactPage, CleansTheTextsOfARecord) {
    const std::string reply = contactReply(
        {member(R"("UserName": "@a",
"NickName": "Al\"x\" <span class=\"emoji emoji1f604\"></span>",
"AttrStatus": 4133,
"Sex": 2,
"Signature": "sig <span class=\"emoji emoji2600\"></span>",
"RemarkName": "",
"Province": "广东",
"Alias": "alias_1",
"PYInitial": "ALX",
"RemarkPYInitial": "")")},
        "0");
    const ContactPage page = readContactPage(reply);
    ASSERT_EQ(page.friends.size(), 1u);
    const ContactRecord& r = page.friends[0];
    EXPECT_EQ(r.nickName, "Al\\x\\ *");  // the escape's backslash stays, its quote goes
    EXPECT_EQ(r.signature, "sig *");
    // Sex 2 is read as the text for female.
    EXPECT_EQ(toUtf8(r.sex), "女");
    EXPECT_EQ(toUtf8(r.province), "广东");
    EXPECT_EQ(r.alias, "alias_1");
    EXPECT_EQ(r.pyInitial, "ALX");
    EXPECT_EQ(r.remarkName, "");
    // Nothing in a reply sets the zombie state, so it stays 0.
    EXPECT_EQ(r.zombieState, 0);
    EXPECT_EQ(page.seq, "0");
}

// What cleaning acts on is found wherever it lies in a text of any length: within the
// first eight bytes, in a whole word, or in a last word shorter than eight.
TEST(ContactText, CleansWhatLiesAnywhereInTheText) {
    // Every text length from 1 to 19 is tried with the item placed at every position, so items at
    // the start, inside a word and in a short tail are all reached.
    for (std::size_t size = 1; size <= 19; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            const std::string plain(size, 'a');
            const auto with = [&](std::string_view inserted) {
                // The item replaces the one 'a' at position at, so the rest of the text is
                // unchanged around it.
                return plain.substr(0, at) + std::string(inserted) + plain.substr(at + 1);
            };
            const std::string where = "size " + std::to_string(size) + " at " + std::to_string(at);
            EXPECT_EQ(contactText(ContactField::nickName, plain), plain) << where;
            // Removing the quote leaves size - 1 letters.
            EXPECT_EQ(contactText(ContactField::nickName, with("\"")), std::string(size - 1, 'a')) << where;
            // A character outside ASCII goes into the code page and comes back unchanged.
            EXPECT_EQ(toUtf8(contactText(ContactField::remarkName, with("é"))), with("é")) << where;
            EXPECT_EQ(contactText(ContactField::headImgUrl, with("\\/")), with("/")) << where;
            EXPECT_EQ(contactText(ContactField::signature, with(R"(<span class=\"emoji emoji1f604\"></span>)")), with("*"))
                << where;
        }
    }
    // Sex is read with or without quotes, and an empty value gives the text for unknown.
    EXPECT_EQ(toUtf8(contactText(ContactField::sex, "\"2\"")), "女");
    EXPECT_EQ(toUtf8(contactText(ContactField::sex, "1")), "男");
    EXPECT_EQ(toUtf8(contactText(ContactField::sex, "")), "未知");
}

TEST(ReadContactPage, BadRepliesGiveNoContacts) {
    // None of the three gives a group: the first is not JSON, the second has no MemberList, and
    // the third has one member whose AttrStatus 5 has a single character.
    for (const std::string& reply : {std::string("not json"), std::string("{\"BaseResponse\": {\"Ret\": 1}}"),
                                    std::string("{\"MemberList\": [{\"AttrStatus\": 5}], \"Seq\": 0}")}) {
        const ContactPage page = readContactPage(reply);
        EXPECT_TRUE(page.groups.empty()) << reply;
        EXPECT_LE(page.friends.size(), 1u) << reply;  // a member without fields is still a friend record
        // At most a one-character Seq, such as 0, survives.
        EXPECT_LT(page.seq.size(), 2u) << reply;
    }
}

// Each user name is "pyInitial/remarkPyInitial", so a sorted list can be read off its names.
std::vector<ContactRecord> friendsWithKeys(const std::vector<std::pair<const char*, const char*>>& keys) {
    std::vector<ContactRecord> friends;
    for (const auto& [py, remarkPy] : keys) {
        ContactRecord r;
        r.userName = std::string(py) + "/" + remarkPy;
        r.pyInitial = py;
        r.remarkPyInitial = remarkPy;
        friends.push_back(r);
    }
    return friends;
}

std::vector<std::string> names(const std::vector<ContactRecord>& friends) {
    std::vector<std::string> result;
    for (const auto& f : friends) result.push_back(f.userName);
    return result;
}

TEST(SortFriendList, SwapsLetterByLetter) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        std::vector<std::string> expected;
    };
    // The expected orders follow from swaps. In the third case C1, C2, A becomes A, C2, C1 when A
    // trades places with C1. In the last, Q swaps with 9, which leaves _ in the middle.
    for (const auto& c : {
             Case{"letters first, the rest behind",
                  {{"BX", ""}, {"ax", ""}, {"AX", ""}, {"", ""}},
                  {"AX/", "BX/", "ax/", "/"}},
             Case{"the remark's initials win", {{"AB", "ZZ"}, {"MB", ""}}, {"MB/", "AB/ZZ"}},
             // Not stable: a swap moves the displaced friend behind.
             Case{"swaps reorder the rest", {{"C1", ""}, {"C2", ""}, {"A", ""}}, {"A/", "C2/", "C1/"}},
             Case{"digits and symbols stay behind", {{"9", ""}, {"_", ""}, {"Q", ""}}, {"Q/", "_/", "9/"}},
         }) {
        ContactLists lists;
        // Friends are given packed, with no groups.
        lists.replace(PackedContacts(friendsWithKeys(c.keys)), {});
        lists.sortFriends();
        EXPECT_EQ(names(lists.friends()), c.expected) << c.what;
    }
}

TEST(ContactLists, LooksUpFriendsAndGroups) {
    ContactLists lists;
    auto friends = friendsWithKeys({{"B", ""}, {"A", ""}});
    ContactRecord group;
    group.userName = "@@g";
    lists.replace(PackedContacts(friends), {group});
    // Before sorting, A/ is still at position 1, where it was given.
    EXPECT_EQ(lists.findFriend("A/"), 1u);
    lists.sortFriends();
    EXPECT_EQ(lists.findFriend("A/"), 0u);  // positions follow the order
    EXPECT_FALSE(lists.findFriend("nobody").has_value());
    // The self name counts even though no friend has it.
    EXPECT_TRUE(lists.isSelfOrFriend("A/", "@me"));
    EXPECT_TRUE(lists.isSelfOrFriend("@me", "@me"));
    EXPECT_FALSE(lists.isSelfOrFriend("@stranger", "@me"));
    // Both the known and the unknown group name give 1.
    EXPECT_EQ(lists.findGroupIndex("@@g"), 1u);
    EXPECT_EQ(lists.findGroupIndex("@@unknown"), 1u);
    lists.setGroupMemberCount("@@unknown", 5);
    lists.setGroupMemberCount("@@g", 7);
    // The count for the unknown name changed nothing; @@g got its 7.
    EXPECT_EQ(lists.groups()[0].memberCount, 7);
}

// The index finds every friend of a long list, whatever its name shares with others:
// names of the service's form, names alike in their first eight bytes or in all
// but their last, names of bytes over 0x7F, short and empty names, and repeats.
TEST(ContactLists, TheIndexFindsEveryFriend) {
    std::vector<std::string> names;
    std::uint64_t seed = 7;
    // A 64-bit linear congruential step drives the generator, and its top four bits pick each hex
    // digit.
    const auto hex = [&seed](std::size_t digits) {
        std::string text;
        for (std::size_t i = 0; i < digits; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            text += "0123456789abcdef"[seed >> 60];
        }
        return text;
    };
    // 3,000 names take the service's form: @ followed by 32 hex digits.
    for (int i = 0; i < 3000; ++i) names.push_back("@" + hex(32));
    // These share their first eight bytes and differ only in the last two.
    for (int i = 0; i < 40; ++i) names.push_back("@1234567" + hex(2));
    // These are eight bytes long and differ only in the last byte.
    for (int i = 0; i < 40; ++i) names.push_back("@abcdef" + hex(1));
    for (const char* odd : {"", "@", "\xE5\x88\x9D", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", "@@group", "a"}) names.push_back(odd);
    // names[10] and names[3001] are repeated, so each of those names is held by two friends.
    names.push_back(names[10]);
    names.push_back(names[3001]);
    std::vector<ContactRecord> friends;
    for (const std::string& name : names) {
        ContactRecord record;
        record.userName = name;
        // Initials cycle through the letters in steps of 7, so the sort below moves friends
        // around.
        record.pyInitial = std::string(1, static_cast<char>('A' + friends.size() * 7 % 26));
        friends.push_back(record);
    }
    ContactLists lists;
    lists.replace(PackedContacts(friends), {});
    std::map<std::string, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < names.size(); ++i) positions[names[i]].push_back(i);
    // positionsOf must give every position of a name, in ascending order.
    for (const auto& [name, expected] : positions) ASSERT_EQ(lists.positionsOf(name), expected) << name;
    // Sorted, the friends move and the index follows them.
    lists.sortFriends();
    positions.clear();
    const std::vector<ContactRecord> sorted = lists.friends();
    for (std::size_t i = 0; i < sorted.size(); ++i) positions[sorted[i].userName].push_back(i);
    for (const auto& [name, expected] : positions) ASSERT_EQ(lists.positionsOf(name), expected) << name;
    // A prefix shared by 40 names is not a name itself.
    EXPECT_FALSE(lists.findFriend("@1234567").has_value());
    // The generator goes on from where it stopped, so this name is new and not in the list.
    EXPECT_FALSE(lists.findFriend("@" + hex(32)).has_value());
}

// Sorting moves the friends and renumbers the index without sorting it again:
// a name held by two friends must still lead to both, first position first.
TEST(ContactLists, TheIndexFollowsTheSort) {
    std::vector<ContactRecord> friends;
    for (const auto& [name, initials] : {std::pair{"@x", "C"}, {"@y", "B"}, {"@x", "A"}, {"@z", "A"}}) {
        ContactRecord r;
        r.userName = name;
        r.pyInitial = initials;
        r.nickName = std::string(name) + initials;
        friends.push_back(r);
    }
    ContactLists lists;
    lists.replace(PackedContacts(friends), {});
    // The two friends named @x start at positions 0 and 2.
    EXPECT_EQ(lists.positionsOf("@x"), (std::vector<std::size_t>{0, 2}));
    lists.sortFriends();
    // Sorting by initials A, A, B, C gives @x (A), @z (A), @y (B), @x (C).
    EXPECT_EQ(names(lists.friends()), (std::vector<std::string>{"@x", "@z", "@y", "@x"}));
    // The @x entries now sit at 0 and 3.
    EXPECT_EQ(lists.positionsOf("@x"), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(lists.findFriend("@y"), 2u);
    // The remark is set on every friend of that name, and their positions are returned.
    EXPECT_EQ(lists.setRemarkName("@x", "R"), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(lists.friendAt(3)->remarkName, "R");
    // Only the @x at the first position is marked, and its nickName @xA is returned.
    EXPECT_EQ(lists.markZombie("@x"), "@xA");
    EXPECT_EQ(lists.zombieMarks(), (std::vector<bool>{true, false, false, false}));
}

}  // namespace
}  // namespace velmo
