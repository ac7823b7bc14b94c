// The logged-in service over a real server: contacts and their paging, group
// members, the sync long-poll and the notices that a text to a zombie brings,
// on time or late, the rate limit on sending, remarks, the session checks and
// injected failures.
#include "sim/sim_web_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/json_reader.h"
#include "text/text_ops.h"
#include "service_client.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using simtest::HttpReply;
using simtest::LoggedIn;
using simtest::ServiceUnderTest;
using Clock = std::chrono::steady_clock;

// Shared path prefix of the web endpoints, to which each target below appends an endpoint name and
// its query.
const std::string cgi = "/cgi-bin/mmwebwx-bin/";

// Removes every double quote in the raw JSON text, not only the outer pair; for example "\"@abc\""
// becomes "@abc".
std::string unquoted(std::string_view raw) { return replaceAll(raw, "\"", ""); }

// The raw text of BaseResponse.Ret, e.g. "0" or "1100", compared as a string throughout.
std::string retOf(const HttpReply& reply) {
    return std::string(JsonReader::fromUtf8(reply.body)["BaseResponse.Ret"].rawUtf8());
}

// One contact page: seq and skey go in the query and the session's cookies go as a header. The r
// value is fixed.
HttpReply contactPage(ServiceUnderTest& sim, const LoggedIn& session, std::string_view seq) {
    return sim.get(sim.webHost(),
                   cgi + "webwxgetcontact?r=1700000000123&seq=" + std::string(seq) + "&skey=" + session.skey,
                   session.cookies);
}

// Takes the first contact with this friendship. It throws when there is none, so a scenario
// without such a friend stops the test instead of dereferencing an empty list. The reference
// points into the given scenario, and callers copy the user name they need.
const SimContact& someFriend(const SimScenario& scenario, SimFriendship friendship) {
    const auto friends = scenario.friendsWith(friendship);
    if (friends.empty()) throw std::runtime_error("no such friend in the scenario");
    return *friends.front();
}

// The notices' Content as the client reads it in a sync reply: the link
// HTML-escaped by the service, the quotes JSON-escaped by the writer.
std::string deletedNoticeOnTheWire(const SimContact& contact) {
    // The value keeps its surrounding quotes, because rawUtf8 returns the JSON text as written.
    // The nickname goes through simJsonEscape so a name with quotes or backslashes matches the
    // reply byte for byte.
    return "\"" + simJsonEscape(contact.nickName) +
           "开启了朋友验证，你还不是他（她）朋友。请先发送朋友验证请求，对方验证通过后，才能聊天。"
           R"(&lt;a href=\"weixin://findfriend/verifycontact\"&gt;发送朋友验证&lt;/a&gt;")";
}
// Kept with their JSON quotes, like the deleted-friend notice, so they compare directly with
// rawUtf8.
const std::string blockedNoticeOnTheWire = R"("消息已发出，但被对方拒收了。")";
const std::string tooFrequentNoticeOnTheWire = R"("发送消息过于频繁，请稍后再试。")";

// The reply webwxsendmsg gives for Ret 1205, whether injected or the rate limit's.
const std::string sendRefusedWith1205 =
    "{\n\"BaseResponse\": {\n\"Ret\": 1205,\n\"ErrMsg\": \"\"\n}\n,\n\"MsgID\": \"\",\n\"LocalID\": \"\"\n}\n";

// FromUserName and the Content as written of each message a sync reply adds.
std::vector<std::pair<std::string, std::string>> addedMessages(const HttpReply& reply) {
    // FromUserName is unquoted for easy comparison, but Content stays raw, quotes and escapes
    // included, so it is matched against the *OnTheWire forms above.
    const JsonReader json = JsonReader::fromUtf8(reply.body);
    const JsonNode list = json["AddMsgList"];
    std::vector<std::pair<std::string, std::string>> added;
    for (std::size_t i = 0; i < list.size(); ++i)
        added.emplace_back(unquoted(list.at(i)["FromUserName"].rawUtf8()), list.at(i)["Content"].rawUtf8());
    return added;
}

// Filters the service's record of delivered texts down to one recipient, in the order sentTexts
// gives them.
std::vector<std::string> textsSentTo(const SimWebService& service, std::string_view userName) {
    std::vector<std::string> texts;
    for (const SimSentText& sent : service.sentTexts()) {
        if (sent.toUserName == userName) texts.push_back(sent.content);
    }
    return texts;
}

// The search resumes one byte after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Truncates to whole milliseconds; used both as a floor (a hold ran out) and as a ceiling (an
// event released a request early).
std::chrono::milliseconds elapsedSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// --- contacts ----------------------------------------------------------------

TEST(SimContacts, PagesFollowSeqUntilItIsZero) {
    // The number of contacts is taken from a demo scenario built with the same arguments, and the
    // page count and listed names are checked against it.
    const std::size_t total = SimScenario::demo(40, 3).contacts.size();
    // Three page sizes: 7 gives several pages, exactly the total gives one full page, and 5000 is
    // larger than the list and also gives one page.
    for (const std::size_t pageSize : {std::size_t{7}, total, std::size_t{5000}}) {
        SCOPED_TRACE(pageSize);
        SimServiceOptions options = simtest::quickOptions();
        options.contactPageSize = pageSize;
        ServiceUnderTest sim(options);
        const LoggedIn session = sim.logIn();

        std::vector<std::string> listed;
        // Paging starts at seq "0" and follows each reply's Seq until a reply gives "0" again.
        std::string seq = "0";
        std::size_t pages = 0;
        do {
            const HttpReply reply = contactPage(sim, session, seq);
            ++pages;
            const JsonReader json = JsonReader::fromUtf8(reply.body);
            ASSERT_TRUE(json.valid()) << reply.body;
            ASSERT_EQ(json["BaseResponse.Ret"].rawUtf8(), "0");
            const JsonNode members = json["MemberList"];
            EXPECT_EQ(json["MemberCount"].rawUtf8(), std::to_string(members.size()));
            for (std::size_t i = 0; i < members.size(); ++i)
                listed.push_back(unquoted(members.at(i)["UserName"].rawUtf8()));
            // Seq is written as a bare value, so its raw text is the next seq to send.
            seq = std::string(json["Seq"].rawUtf8());
            // The program ends paging on a Seq of fewer than two characters.
            if (seq != "0") {
                EXPECT_GE(seq.size(), 2u);
            }
            // Stops a Seq that never returns to "0" from looping forever; no correct paging needs
            // more than total + 1 pages.
            ASSERT_LE(pages, total + 1);
        } while (seq != "0");

        // Ceiling division. For example, 50 contacts at 7 per page give (50 + 6) / 7 = 8 pages,
        // and a page size of 5000 gives 1.
        EXPECT_EQ(pages, (total + pageSize - 1) / pageSize);
        const SimScenario scenario = sim.service().scenario();
        std::vector<std::string> expected;
        for (const SimContact& contact : scenario.contacts) expected.push_back(contact.userName);
        // All pages together give every contact exactly once, in the scenario's order.
        EXPECT_EQ(listed, expected);
    }
}

// A seq the service never issued gets an empty member list and Seq "0", so a client following Seq
// stops there.
TEST(SimContacts, AnUnknownSeqGivesAnEmptyLastPage) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const JsonReader json = JsonReader::fromUtf8(contactPage(sim, session, "99").body);
    EXPECT_EQ(json["MemberList"].size(), 0u);
    EXPECT_EQ(json["Seq"].rawUtf8(), "0");
}

// Every contact entry has the same 31 keys in the same order and a Uin of "0". The other values
// depend on the kind: people, official accounts and group chats each have their own AttrStatus,
// VerifyFlag and head-image URL, and no stranger may appear in the list.
TEST(SimContacts, EachKindOfContactCarriesItsOwnValues) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const HttpReply reply = contactPage(sim, session, "0");
    const JsonReader json = JsonReader::fromUtf8(reply.body);
    const SimScenario scenario = sim.service().scenario();
    const JsonNode members = json["MemberList"];
    ASSERT_EQ(members.size(), scenario.contacts.size());

    // Order matters: the keys read from each entry are compared with this array as a whole.
    const char* fields[] = {"Uin",
                            "UserName",
                            "NickName",
                            "HeadImgUrl",
                            "ContactFlag",
                            "MemberCount",
                            "MemberList",
                            "RemarkName",
                            "HideInputBarFlag",
                            "Sex",
                            "Signature",
                            "VerifyFlag",
                            "OwnerUin",
                            "PYInitial",
                            "PYQuanPin",
                            "RemarkPYInitial",
                            "RemarkPYQuanPin",
                            "StarFriend",
                            "AppAccountFlag",
                            "Statues",
                            "AttrStatus",
                            "Province",
                            "City",
                            "Alias",
                            "SnsFlag",
                            "UniFriend",
                            "DisplayName",
                            "ChatRoomId",
                            "KeyWord",
                            "EncryChatRoomId",
                            "IsOwner"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        const JsonNode member = members.at(i);
        const SimContact& contact = scenario.contacts[i];
        SCOPED_TRACE(contact.nickName);
        std::vector<std::string> keys;
        // Collects the entry's keys in the order the reply writes them.
        member.forEachChild([&](const JsonNode& child) { keys.emplace_back(child.key()); });
        EXPECT_EQ(keys, std::vector<std::string>(std::begin(fields), std::end(fields)));
        EXPECT_EQ(member["Uin"].rawUtf8(), "0");
        const std::string_view head = member["HeadImgUrl"].rawUtf8();
        const std::string attr(member["AttrStatus"].rawUtf8());
        switch (contact.kind) {
            case SimContactKind::person:
                // Only the length of the raw text is checked: a person's AttrStatus has to be
                // written with at least two characters, while official accounts and group chats
                // write "0".
                EXPECT_GE(attr.size(), 2u);
                EXPECT_EQ(member["VerifyFlag"].rawUtf8(), "0");
                EXPECT_TRUE(head.starts_with("\"\\/cgi-bin\\/mmwebwx-bin\\/webwxgeticon?seq=")) << head;
                EXPECT_TRUE(head.ends_with("&skey=" + session.skey + "\"")) << head;
                break;
            case SimContactKind::officialAccount:
                EXPECT_EQ(attr, "0");
                EXPECT_NE(member["VerifyFlag"].rawUtf8(), "0");
                break;
            case SimContactKind::groupChat:
                EXPECT_EQ(attr, "0");
                EXPECT_TRUE(head.starts_with("\"\\/cgi-bin\\/mmwebwx-bin\\/webwxgetheadimg?seq=")) << head;
                // A group chat's head image URL ends with an empty skey, so that request can only
                // be authorised by the session cookies.
                EXPECT_TRUE(head.ends_with("&username=" + contact.userName + "&skey=\"")) << head;
                break;
            case SimContactKind::stranger: ADD_FAILURE() << "a stranger in the contact list"; break;
        }
    }
}

TEST(SimContacts, NamesKeepTheirEscapesAndUtf8AsTheServiceWritesThem) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const std::string body = contactPage(sim, session, "0").body;
    const struct {
        const char* name;
        const char* written;
    } cases[] = {
        {"escaped quotes", R"("NickName": "阿\"强\"")"},
        {"emoji markup", R"("NickName": "<span class=\"emoji emoji1f604\"></span>阳光男孩")"},
        {"outside the BMP, no \\u escape", R"("NickName": "𠀀小宝")"},
        {"backslash", R"("NickName": "Kevin\\王")"},
        {"remark and its initials", "\"RemarkName\": \"表姐\",\n"},
        {"initials of a name with a digit", "\"PYInitial\": \"123MTR\",\n"},
        {"no initials for emoji alone", "\"NickName\": \"<span class=\\\"emoji emoji1f339\\\"></span>\",\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(body.find(c.written), std::string::npos);
    }
    EXPECT_EQ(body.find("\\u"), std::string::npos);
}

// Head images are served as image/jpeg in every case; only a known session with the right skey
// (or, for a group, the right cookies) gets a body that starts with the JPEG marker bytes.
TEST(SimHeadImages, AreJpegsForAKnownSessionOnly) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const auto groups = scenario.ofKind(SimContactKind::groupChat);
    const struct {
        const char* name;
        std::string target;
        std::string cookies;
        bool picture;
    } cases[] = {
        {"own, big", cgi + "webwxgeticon?username=" + session.selfUserName + "&skey=" + session.skey + "&type=big",
         session.cookies, true},
        {"a friend's",
         cgi + "webwxgeticon?seq=1&username=" + scenario.contacts.front().userName + "&skey=" + session.skey,
         session.cookies, true},
        {"a group's, by cookies",
         cgi + "webwxgetheadimg?seq=0&username=" + groups.front()->userName + "&skey=", session.cookies, true},
        {"wrong skey", cgi + "webwxgeticon?username=" + session.selfUserName + "&skey=@crypt_0_0", session.cookies,
         false},
        {"unknown user", cgi + "webwxgeticon?username=@0000&skey=" + session.skey, session.cookies, false},
        {"a group's without cookies", cgi + "webwxgetheadimg?seq=0&username=" + groups.front()->userName + "&skey=", "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = sim.get(sim.webHost(), c.target, c.cookies);
        EXPECT_EQ(reply.header("Content-Type"), "image/jpeg");
        // A refusal still carries the JPEG content type, so it shows only in the body; the session
        // checks below treat an empty icon body as a refusal.
        EXPECT_EQ(reply.body.starts_with("\xFF\xD8\xFF"), c.picture);
    }
}

// --- group members -------------------------------------------------------------

TEST(SimBatchContacts, GivesGroupChatsWithTheirMembers) {
    // Asks for every group chat plus one unknown name. The reply has to list only the real chats,
    // in the order asked, each with its members and their fixed key set.
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const auto groups = scenario.ofKind(SimContactKind::groupChat);
    std::string list;
    for (const SimContact* group : groups) {
        if (!list.empty()) list += ",";
        list += R"({"UserName": ")" + group->userName + R"(","EncryChatRoomId": ""})";
    }
    // The unknown chat name sits at the end of the list. It must be dropped from the reply rather
    // than answered with an empty entry, so Count is one less than asked.
    list += R"(,{"UserName": "@@0000","EncryChatRoomId": ""})";
    const std::string body = "{" + ServiceUnderTest::baseRequest(session) +
                             ",\"Count\":" + std::to_string(groups.size() + 1) + ",\"List\":[" + list + "]}";
    const HttpReply reply =
        sim.post(sim.webHost(), cgi + "webwxbatchgetcontact?type=ex&r=1700000000123", body, session.cookies);
    const JsonReader json = JsonReader::fromUtf8(reply.body);
    ASSERT_EQ(json["BaseResponse.Ret"].rawUtf8(), "0") << reply.body;
    EXPECT_EQ(json["Count"].rawUtf8(), std::to_string(groups.size()));
    const JsonNode contacts = json["ContactList"];
    ASSERT_EQ(contacts.size(), groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const SimContact& group = *groups[i];
        const JsonNode entry = contacts.at(i);
        SCOPED_TRACE(group.nickName);
        EXPECT_EQ(unquoted(entry["UserName"].rawUtf8()), group.userName);
        EXPECT_EQ(entry["EncryChatRoomId"].rawUtf8(), "\"" + group.encryChatRoomId + "\"");
        EXPECT_EQ(entry["MemberCount"].rawUtf8(), std::to_string(group.members.size()));
        const JsonNode members = entry["MemberList"];
        ASSERT_EQ(members.size(), group.members.size());
        for (std::size_t m = 0; m < members.size(); ++m) {
            const JsonNode member = members.at(m);
            std::vector<std::string> keys;
            member.forEachChild([&](const JsonNode& child) { keys.emplace_back(child.key()); });
            // Each member entry has these 11 keys in this order, fewer than a full contact entry.
            EXPECT_EQ(keys, (std::vector<std::string>{"Uin", "UserName", "NickName", "AttrStatus", "PYInitial",
                                                      "PYQuanPin", "RemarkPYInitial", "RemarkPYQuanPin", "MemberStatus",
                                                      "DisplayName", "KeyWord"}));
            const std::string userName = unquoted(member["UserName"].rawUtf8());
            EXPECT_EQ(userName, group.members[m].userName);
            const SimContact* person = scenario.find(userName);
            // A member not found in the scenario is taken to be the account itself, whose name
            // comes from scenario.self.
            const std::string nickName = person ? person->nickName : scenario.self.nickName;
            EXPECT_EQ(simJsonUnquote(member["NickName"].rawUtf8()), nickName);
            if (person) {
                // AttrStatus is only compared for members the scenario knows, since the account's
                // own values are not kept as a contact.
                EXPECT_EQ(member["AttrStatus"].rawUtf8(), std::to_string(person->attrStatus));
            }
        }
    }
}

// A stranger's details are given only when the request names a chat they belong to, by its user
// name or its encrypted id. Naming another chat, or no chat, gives Ret 0 with an empty list.
TEST(SimBatchContacts, GivesAMembersDetailsOnlyThroughAChatTheyAreIn) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const SimContact* group = nullptr;
    const SimContact* stranger = nullptr;
    // The loops do not break, so this keeps the last group and stranger pair found.
    for (const SimContact* candidate : scenario.ofKind(SimContactKind::groupChat)) {
        for (const SimGroupMember& member : candidate->members) {
            const SimContact* person = scenario.find(member.userName);
            if (person && person->kind == SimContactKind::stranger) {
                group = candidate;
                stranger = person;
            }
        }
    }
    // The demo scenario has to contain a stranger in some group chat for the cases below to mean
    // anything.
    ASSERT_NE(stranger, nullptr);
    const SimContact* otherGroup = nullptr;
    for (const SimContact* candidate : scenario.ofKind(SimContactKind::groupChat)) {
        const bool holds = std::any_of(candidate->members.begin(), candidate->members.end(),
                                       [&](const SimGroupMember& m) { return m.userName == stranger->userName; });
        // Likewise keeps the last group that does not hold the stranger.
        if (!holds) otherGroup = candidate;
    }
    ASSERT_NE(otherGroup, nullptr);

    const struct {
        const char* name;
        std::string room;
        bool found;
    } cases[] = {
        {"the chat's own name", group->userName, true},
        {"the chat's encrypted id", group->encryChatRoomId, true},
        {"a chat without them", otherGroup->userName, false},
        {"no chat", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One entry: the stranger's user name, with the case's room as EncryChatRoomId.
        const std::string body = "{" + ServiceUnderTest::baseRequest(session) + R"(,"Count":1,"List":[{"UserName": ")" +
                                 stranger->userName + R"(","EncryChatRoomId": ")" + c.room + R"("}]})";
        const JsonReader json = JsonReader::fromUtf8(
            sim.post(sim.webHost(),
                     cgi + "webwxbatchgetcontact?type=ex&r=1700000000123&pass_ticket=" + session.passTicket, body,
                     session.cookies)
                .body);
        ASSERT_EQ(json["BaseResponse.Ret"].rawUtf8(), "0");
        // The refusal is not an error: Ret stays 0 and the list is simply empty.
        ASSERT_EQ(json["ContactList"].size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        const JsonNode entry = json["ContactList"].at(0);
        EXPECT_EQ(simJsonUnquote(entry["NickName"].rawUtf8()), stranger->nickName);
        EXPECT_EQ(entry["Sex"].rawUtf8(), std::to_string(stranger->sex));
        EXPECT_EQ(simJsonUnquote(entry["Province"].rawUtf8()), stranger->province);
        EXPECT_TRUE(entry["HeadImgUrl"].exists());
        EXPECT_TRUE(entry["RemarkPYInitial"].exists());
    }
}

// --- the sync loop ---------------------------------------------------------------

TEST(SimSync, SyncCheckIsHeldWhileNothingIsPending) {
    // With nothing pending, the sync check is held for at least syncCheckHold and then answers
    // selector "0".
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const auto key = simtest::syncKeyOf(session.initReply);
    const auto start = Clock::now();
    const HttpReply reply = sim.syncCheck(session, key.query);
    EXPECT_GE(elapsedSince(start), sim.options().syncCheckHold);
    EXPECT_EQ(reply.body, R"(window.synccheck={retcode:"0",selector:"0"})");
    EXPECT_EQ(reply.header("Content-Type"), "text/javascript");
}

// A text to a friend who deleted or blocked the user, or to a stranger met in a group, is
// delivered, and it brings a notice through the next sync. A text to a mutual friend brings none.
TEST(SimSync, ATextToAZombieBringsItsNoticeThroughTheNextSync) {
    // Names are picked from a demo scenario built with the same arguments before each case starts
    // its own service.
    const SimScenario demo = SimScenario::demo(40, 3);
    const auto strangers = demo.ofKind(SimContactKind::stranger);
    const struct {
        const char* name;
        std::string to;
        std::string notice;  // the Content as it stands in the sync reply; empty: no notice at all
    } cases[] = {
        {"deleted the user", someFriend(demo, SimFriendship::deletedUser).userName,
         deletedNoticeOnTheWire(someFriend(demo, SimFriendship::deletedUser))},
        {"blocked the user", someFriend(demo, SimFriendship::blockedUser).userName, blockedNoticeOnTheWire},
        {"still a friend", someFriend(demo, SimFriendship::mutual).userName, ""},
        {"a stranger from a group chat", strangers.front()->userName, deletedNoticeOnTheWire(*strangers.front())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service per case, so no case sees another case's notices.
        ServiceUnderTest sim;
        const LoggedIn session = sim.logIn();
        const auto key = simtest::syncKeyOf(session.initReply);

        const HttpReply sent = sim.sendText(session, c.to, "你好");
        const JsonReader sendJson = JsonReader::fromUtf8(sent.body);
        EXPECT_EQ(sendJson["BaseResponse.Ret"].rawUtf8(), "0");
        // MsgID is a quoted string of 19 digits with no leading zero; LocalID echoes the fixed
        // value the send body carries.
        EXPECT_TRUE(std::regex_match(std::string(sendJson["MsgID"].rawUtf8()), std::regex("\"[1-9][0-9]{18}\"")));
        EXPECT_EQ(sendJson["LocalID"].rawUtf8(), "\"17000000001231234\"");
        // Delivery is counted even for a mutual friend, whose case brings no notice.
        EXPECT_EQ(sim.service().messagesReceivedBy(c.to), 1u);

        const auto start = Clock::now();
        const HttpReply check = sim.syncCheck(session, key.query);
        // No notice: the check waits out the whole hold and answers selector "0".
        if (c.notice.empty()) {
            EXPECT_EQ(check.body, R"(window.synccheck={retcode:"0",selector:"0"})");
            continue;
        }
        EXPECT_EQ(check.body, R"(window.synccheck={retcode:"0",selector:"2"})");
        // The pending notice releases the check before the hold ends.
        EXPECT_LT(elapsedSince(start), sim.options().syncCheckHold);

        const HttpReply synced = sim.sync(session, key.list, key.count);
        const JsonReader json = JsonReader::fromUtf8(synced.body);
        ASSERT_EQ(json["BaseResponse.Ret"].rawUtf8(), "0") << synced.body;
        EXPECT_EQ(json["AddMsgCount"].rawUtf8(), "1");
        ASSERT_EQ(json["AddMsgList"].size(), 1u);
        const JsonNode message = json["AddMsgList"].at(0);
        EXPECT_EQ(message["MsgType"].rawUtf8(), "10000");
        EXPECT_EQ(unquoted(message["FromUserName"].rawUtf8()), c.to);
        EXPECT_EQ(unquoted(message["ToUserName"].rawUtf8()), session.selfUserName);
        EXPECT_EQ(message["Content"].rawUtf8(), c.notice);
        // MsgId is a quoted string equal to NewMsgId, which is written as a bare number.
        EXPECT_EQ(message["MsgId"].rawUtf8(), "\"" + std::string(message["NewMsgId"].rawUtf8()) + "\"");
        std::vector<std::string> keys;
        message.forEachChild([&](const JsonNode& child) { keys.emplace_back(child.key()); });
        // The 28 keys of an added message, in the order they are written.
        EXPECT_EQ(keys, (std::vector<std::string>{"MsgId",
                                                  "FromUserName",
                                                  "ToUserName",
                                                  "MsgType",
                                                  "Content",
                                                  "Status",
                                                  "ImgStatus",
                                                  "CreateTime",
                                                  "VoiceLength",
                                                  "PlayLength",
                                                  "FileName",
                                                  "FileSize",
                                                  "MediaId",
                                                  "Url",
                                                  "AppMsgType",
                                                  "StatusNotifyCode",
                                                  "StatusNotifyUserName",
                                                  "RecommendInfo",
                                                  "ForwardFlag",
                                                  "AppInfo",
                                                  "HasProductId",
                                                  "Ticket",
                                                  "ImgHeight",
                                                  "ImgWidth",
                                                  "SubMsgType",
                                                  "NewMsgId",
                                                  "OriContent",
                                                  "EncryFileName"}));
    }
}

// With a 1000 ms notice delay, the notice is not in a sync made right after sending. A check held
// for up to 5000 ms is then released as soon as the notice comes due. This holds both for a
// deleted friend's notice and for the notice a rate limit of zero sends gives.
TEST(SimSync, ANoticeReachesTheSyncOnlyAfterTheNoticeDelay) {
    const SimScenario demo = SimScenario::demo(40, 3);
    const SimContact& deleted = someFriend(demo, SimFriendship::deletedUser);
    const struct {
        const char* name;
        std::optional<SimSendLimit> sendLimit;
        std::string notice;
    } cases[] = {
        {"a deleted friend's", std::nullopt, deletedNoticeOnTheWire(deleted)},
        {"the rate limit's", SimSendLimit{.sends = 0, .refusal = SimSendLimit::Refusal::notice},
         tooFrequentNoticeOnTheWire},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimServiceOptions options = simtest::quickOptions();
        options.noticeDelay = 1000ms;
        options.syncCheckHold = 5000ms;
        options.sendLimit = c.sendLimit;
        ServiceUnderTest sim(options);
        const LoggedIn session = sim.logIn();
        const auto initial = simtest::syncKeyOf(session.initReply);

        const auto sentAt = Clock::now();
        EXPECT_EQ(retOf(sim.sendText(session, deleted.userName, "你好")), "0");
        // Right after the send, nothing is pending yet; the notice only counts once it comes due.
        EXPECT_EQ(sim.service().pendingMessageCount(), 0u);
        const HttpReply early = sim.sync(session, initial.list, initial.count);
        EXPECT_TRUE(addedMessages(early).empty()) << early.body;

        // The held check is released by the notice coming due, not by the hold running out.
        const auto key = simtest::syncKeyOf(early.body);
        EXPECT_EQ(sim.syncCheck(session, key.query).body, R"(window.synccheck={retcode:"0",selector:"2"})");
        // At least the notice delay and well under the 5000 ms hold, so the notice coming due
        // released the check.
        EXPECT_GE(elapsedSince(sentAt), options.noticeDelay);
        EXPECT_LT(elapsedSince(sentAt), 4000ms);
        EXPECT_EQ(sim.service().pendingMessageCount(), 1u);
        EXPECT_EQ(addedMessages(sim.sync(session, key.list, key.count)),
                  (std::vector<std::pair<std::string, std::string>>{{deleted.userName, c.notice}}));
    }
}

// Two sends leave two messages pending. The first sync adds both, moves the first key's value on
// by exactly two and raises the other three. Reading again with that key finds nothing, and the
// old key gets the same two messages again.
TEST(SimSync, EverySyncMovesTheKeyOnAndAnOldKeyGetsTheMessagesAgain) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const auto initial = simtest::syncKeyOf(session.initReply);
    sim.sendText(session, someFriend(scenario, SimFriendship::deletedUser).userName, "你好");
    sim.sendText(session, someFriend(scenario, SimFriendship::blockedUser).userName, "你好");
    EXPECT_EQ(sim.service().pendingMessageCount(), 2u);

    const HttpReply first = sim.sync(session, initial.list, initial.count);
    EXPECT_EQ(JsonReader::fromUtf8(first.body)["AddMsgCount"].rawUtf8(), "2");
    const auto moved = simtest::syncKeyOf(first.body);
    ASSERT_EQ(moved.pairs.size(), 4u);
    // The first pair's value grows by the number of messages added, e.g. 5 becomes 7 after two
    // notices.
    EXPECT_EQ(std::stoll(moved.pairs[0].second), std::stoll(initial.pairs[0].second) + 2);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GT(std::stoll(moved.pairs[i].second), std::stoll(initial.pairs[i].second));
    // The sync that returned the messages also cleared them from the pending count.
    EXPECT_EQ(sim.service().pendingMessageCount(), 0u);

    // Read up to date: nothing waits.
    EXPECT_EQ(sim.syncCheck(session, moved.query).body, R"(window.synccheck={retcode:"0",selector:"0"})");
    const HttpReply empty = sim.sync(session, moved.list, moved.count);
    EXPECT_EQ(JsonReader::fromUtf8(empty.body)["AddMsgCount"].rawUtf8(), "0");
    const auto movedAgain = simtest::syncKeyOf(empty.body);
    // A sync that adds nothing leaves the first value alone but still raises the last.
    EXPECT_EQ(movedAgain.pairs[0].second, moved.pairs[0].second);
    EXPECT_GT(std::stoll(movedAgain.pairs[3].second), std::stoll(moved.pairs[3].second));

    // A client whose reply got lost asks again with the old key and gets the notices again.
    EXPECT_EQ(sim.syncCheck(session, initial.query).body, R"(window.synccheck={retcode:"0",selector:"2"})");
    // Messages stay available by key after they are read, so a repeated old key gets the same two
    // again.
    EXPECT_EQ(JsonReader::fromUtf8(sim.sync(session, initial.list, initial.count).body)["AddMsgCount"].rawUtf8(), "2");
}

// A check held for up to 3000 ms is released within 2000 ms by a send to a deleted friend, by a
// friend writing, or by the session ending, which answers retcode "1100".
TEST(SimSync, AHeldSyncCheckIsReleasedByANewMessage) {
    SimServiceOptions options = simtest::quickOptions();
    options.syncCheckHold = 3000ms;
    ServiceUnderTest sim(options);
    const LoggedIn session = sim.logIn();
    const auto key = simtest::syncKeyOf(session.initReply);
    const SimScenario scenario = sim.service().scenario();
    const struct {
        const char* name;
        std::function<void()> event;
        const char* reply;
    } cases[] = {
        {"a send to a deleted friend",
         [&] { sim.sendText(session, someFriend(scenario, SimFriendship::deletedUser).userName, "在吗"); },
         R"(window.synccheck={retcode:"0",selector:"2"})"},
        {"a friend writing",
         [&] { sim.service().receiveText(someFriend(scenario, SimFriendship::mutual).userName, "hi"); },
         R"(window.synccheck={retcode:"0",selector:"2"})"},
        {"the phone logging out", [&] { sim.service().endSession(); },
         R"(window.synccheck={retcode:"1100",selector:"0"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from what the session has read so far.
        const std::string query = simtest::syncKeyOf(sim.sync(session, key.list, key.count).body).query;
        const auto start = Clock::now();
        // The lambda captures by reference; get() is called before the iteration ends, while
        // `query` still exists.
        auto check = std::async(std::launch::async, [&] { return sim.syncCheck(session, query); });
        // Gives the check 150 ms to be held before the event.
        std::this_thread::sleep_for(150ms);
        // The session-ending case is last, because every later request would find the session
        // gone.
        c.event();
        EXPECT_EQ(check.get().body, c.reply);
        EXPECT_LT(elapsedSince(start), 2000ms);
    }
}

// With statusNotifyAfterLogin and friendChatEvery set, the account has traffic without any send.
// The first sync starts with a status notice (MsgType 51, StatusNotifyCode 4), and a later one
// brings a MsgType 1 text from a mutual friend.
TEST(SimSync, ALiveAccountHasTrafficOfItsOwn) {
    SimServiceOptions options = simtest::quickOptions();
    options.statusNotifyAfterLogin = true;
    options.friendChatEvery = 100ms;
    ServiceUnderTest sim(options);
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    auto key = simtest::syncKeyOf(session.initReply);

    // The first check right after login already has something waiting.
    EXPECT_EQ(sim.syncCheck(session, key.query).body, R"(window.synccheck={retcode:"0",selector:"2"})");
    HttpReply synced = sim.sync(session, key.list, key.count);
    JsonReader json = JsonReader::fromUtf8(synced.body);
    ASSERT_GE(json["AddMsgList"].size(), 1u);
    EXPECT_EQ(json["AddMsgList"].at(0)["MsgType"].rawUtf8(), "51");
    EXPECT_EQ(json["AddMsgList"].at(0)["StatusNotifyCode"].rawUtf8(), "4");

    // Uses the key the first sync returned, so the status notice is not read again.
    key = simtest::syncKeyOf(synced.body);
    EXPECT_EQ(sim.syncCheck(session, key.query).body, R"(window.synccheck={retcode:"0",selector:"2"})");
    json = JsonReader::fromUtf8(sim.sync(session, key.list, key.count).body);
    ASSERT_GE(json["AddMsgList"].size(), 1u);
    const JsonNode chat = json["AddMsgList"].at(0);
    EXPECT_EQ(chat["MsgType"].rawUtf8(), "1");
    const SimContact* from = scenario.find(unquoted(chat["FromUserName"].rawUtf8()));
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->friendship, SimFriendship::mutual);
    // An ordinary chat never reads like a zombie notice.
    EXPECT_EQ(chat["Content"].rawUtf8().find("请先发送朋友验证请求"), std::string::npos);
    EXPECT_EQ(chat["Content"].rawUtf8().find("被对方拒收"), std::string::npos);
}

// --- sending and remarks ---------------------------------------------------------

TEST(SimSend, RefusesWhatTheServiceRefuses) {
    // Only well-formed sends to a known recipient, in the session's own name, are accepted and
    // recorded; every refusal leaves the record of sent texts unchanged.
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const std::string to = someFriend(scenario, SimFriendship::mutual).userName;
    // A copy of the session whose own user name is the recipient's, so the body claims to come
    // from someone else.
    LoggedIn otherSender = session;
    otherSender.selfUserName = to;
    const struct {
        const char* name;
        std::string body;
        bool accepted;
    } cases[] = {
        {"an ordinary text", ServiceUnderTest::sendBody(session, to, "第一行\\n第二行"), true},
        {"to the file helper", ServiceUnderTest::sendBody(session, "filehelper", "备忘"), true},
        {"an unescaped quote breaks the body", ServiceUnderTest::sendBody(session, to, "他说\"好\""), false},
        {"to nobody known", ServiceUnderTest::sendBody(session, "@0123", "你好"), false},
        {"in someone else's name", ServiceUnderTest::sendBody(otherSender, to, "你好"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = sim.service().sentTexts().size();
        const HttpReply reply =
            sim.post(sim.webHost(), cgi + "webwxsendmsg?pass_ticket=" + session.passTicket, c.body, session.cookies);
        EXPECT_EQ(retOf(reply) == "0", c.accepted) << reply.body;
        // The record grows by exactly one for each accepted send and not at all for a refused one.
        EXPECT_EQ(sim.service().sentTexts().size(), before + (c.accepted ? 1 : 0));
    }
    const auto sent = sim.service().sentTexts();
    ASSERT_FALSE(sent.empty());
    // The first accepted text was written with the two characters \n in its JSON body and is
    // stored with a real line break.
    EXPECT_EQ(sent.front().content, "第一行\n第二行");
    EXPECT_EQ(sent.front().localId, "17000000001231234");
}

// With two sends allowed per minute, the third text to a deleted friend reaches nobody. It is
// refused either with Ret 1205 or with Ret 0 plus a later "too frequent" notice. The sync then
// brings the two notices for the texts that were delivered, and in the notice form a third notice
// as well.
TEST(SimSend, ATextOverTheRateLimitReachesNobodyAndIsAnsweredTheConfiguredWay) {
    const SimScenario demo = SimScenario::demo(40, 3);
    const SimContact& deleted = someFriend(demo, SimFriendship::deletedUser);
    using Added = std::vector<std::pair<std::string, std::string>>;
    // The notice each delivered text to the deleted friend brings, as addedMessages reports it.
    const Added::value_type zombieNotice{deleted.userName, deletedNoticeOnTheWire(deleted)};
    const struct {
        const char* name;
        SimSendLimit::Refusal refusal;
        std::function<void(const HttpReply&)> expectRefusal;
        Added synced;
    } cases[] = {
        {"with Ret 1205",
         SimSendLimit::Refusal::ret1205,
         [](const HttpReply& r) { EXPECT_EQ(r.body, sendRefusedWith1205); },
         {zombieNotice, zombieNotice}},
        {"with a notice",
         SimSendLimit::Refusal::notice,
         [](const HttpReply& r) { EXPECT_EQ(retOf(r), "0"); },
         {zombieNotice, zombieNotice, {deleted.userName, tooFrequentNoticeOnTheWire}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimServiceOptions options = simtest::quickOptions();
        // The three sends all fall inside one one-minute window, so the third is over the limit.
        options.sendLimit = SimSendLimit{.sends = 2, .window = std::chrono::minutes(1), .refusal = c.refusal};
        ServiceUnderTest sim(options);
        const LoggedIn session = sim.logIn();
        const auto key = simtest::syncKeyOf(session.initReply);

        EXPECT_EQ(retOf(sim.sendText(session, deleted.userName, "一")), "0");
        EXPECT_EQ(retOf(sim.sendText(session, deleted.userName, "二")), "0");
        c.expectRefusal(sim.sendText(session, deleted.userName, "三"));
        // The refused third text is never recorded, in either form.
        EXPECT_EQ(textsSentTo(sim.service(), deleted.userName), (std::vector<std::string>{"一", "二"}));
        EXPECT_EQ(addedMessages(sim.sync(session, key.list, key.count)), c.synced);
    }
}

// webwxoplog sets a remark, which then shows in the contact list with its initials. An empty
// remark clears it. An unknown user, or a remark with a bare quote, is refused and leaves the
// remark as it was.
TEST(SimRemarks, OpLogSetsAndClearsTheRemarkThatTheContactListThenShows) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const std::string target = someFriend(scenario, SimFriendship::deletedUser).userName;
    // Reads one raw field of the target's entry from the first contact page only, or "(missing)"
    // when the target is not on it.
    const auto listed = [&](const char* field) {
        const JsonReader json = JsonReader::fromUtf8(contactPage(sim, session, "0").body);
        for (std::size_t i = 0; i < json["MemberList"].size(); ++i) {
            const JsonNode member = json["MemberList"].at(i);
            if (unquoted(member["UserName"].rawUtf8()) == target) return std::string(member[field].rawUtf8());
        }
        return std::string("(missing)");
    };

    const HttpReply set = sim.setRemark(session, target, "A0000Tarsel检测僵尸0001");
    EXPECT_EQ(set.body, "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n}\n");
    EXPECT_EQ(sim.service().remarkOf(target), "A0000Tarsel检测僵尸0001");
    EXPECT_EQ(listed("RemarkName"), "\"A0000Tarsel检测僵尸0001\"");
    // ASCII letters and digits stay as they are, and each of the four Han characters becomes one
    // capital letter.
    EXPECT_EQ(listed("RemarkPYInitial"), "\"A0000TarselJCJS0001\"");

    EXPECT_EQ(retOf(sim.setRemark(session, target, "")), "0");
    EXPECT_EQ(sim.service().remarkOf(target), "");
    EXPECT_EQ(listed("RemarkName"), "\"\"");

    // The second refusal is checked to leave the cleared remark empty.
    EXPECT_NE(retOf(sim.setRemark(session, "@0123", "无人")), "0");
    EXPECT_NE(retOf(sim.setRemark(session, target, "带\"引号")), "0");
    EXPECT_EQ(sim.service().remarkOf(target), "");
}

// --- the session checks ------------------------------------------------------------

struct Endpoint {
    // Used in a failure message and in the checks specific to synccheck and webwxgeticon.
    const char* name;
    // Only these credentials are varied for this endpoint.
    std::set<std::string> carries;  // the credentials that reach the service with it
    // Makes the endpoint's request with the given credentials.
    std::function<HttpReply(ServiceUnderTest&, const LoggedIn&)> call;
    // Whether the reply says the session is unusable.
    std::function<bool(const HttpReply&)> refused;
};

// The endpoints that need a session, each with how to call it and how its refusal looks. JSON
// endpoints answer Ret 1100, 1101 or 1102, synccheck answers a retcode starting with "110" and
// selector "0", and webwxgeticon answers an empty body.
std::vector<Endpoint> sessionEndpoints() {
    const auto jsonRefused = [](const HttpReply& reply) {
        const std::string ret = retOf(reply);
        return ret == "1100" || ret == "1101" || ret == "1102";
    };
    // Endpoints whose requests carry the skey, the sid and uin, and the cookies.
    const std::set<std::string> everything{"skey", "sid", "uin", "cookies"};
    // Endpoints reached by a GET with the skey in the query and the cookies only.
    const std::set<std::string> skeyAndCookies{"skey", "cookies"};
    return {
        {"webwxgetcontact", skeyAndCookies,
         [](ServiceUnderTest& sim, const LoggedIn& s) { return contactPage(sim, s, "0"); }, jsonRefused},
        {"webwxbatchgetcontact", everything,
         [](ServiceUnderTest& sim, const LoggedIn& s) {
             return sim.post(sim.webHost(), cgi + "webwxbatchgetcontact?type=ex&r=1",
                             "{" + ServiceUnderTest::baseRequest(s) + R"(,"Count":0,"List":[]})", s.cookies);
         },
         jsonRefused},
        {"webwxsync", everything,
         [](ServiceUnderTest& sim, const LoggedIn& s) {
             const auto key = simtest::syncKeyOf(s.initReply);
             return sim.sync(s, key.list, key.count);
         },
         jsonRefused},
        {"webwxsendmsg", everything,
         [](ServiceUnderTest& sim, const LoggedIn& s) { return sim.sendText(s, "filehelper", "x"); }, jsonRefused},
        {"webwxoplog", everything,
         [](ServiceUnderTest& sim, const LoggedIn& s) { return sim.setRemark(s, "weixin", "x"); }, jsonRefused},
        {"synccheck", everything,
         [](ServiceUnderTest& sim, const LoggedIn& s) {
             return sim.syncCheck(s, simtest::syncKeyOf(s.initReply).query);
         },
         [](const HttpReply& reply) {
             // The "110" prefix matches retcodes 1100, 1101 and 1102 alike.
             return reply.body.starts_with(R"(window.synccheck={retcode:"110)") && reply.body.ends_with(R"(",selector:"0"})");
         }},
        {"webwxgeticon", skeyAndCookies,
         [](ServiceUnderTest& sim, const LoggedIn& s) {
             return sim.get(sim.webHost(), cgi + "webwxgeticon?username=" + s.selfUserName + "&skey=" + s.skey,
                            s.cookies);
         },
         [](const HttpReply& reply) { return reply.body.empty(); }},
    };
}

// Each endpoint accepts the right credentials and refuses each wrong credential it carries. After
// the session ends with cookiesInvalid, every endpoint refuses with code 1102, except
// webwxgeticon, whose refusal is only an empty body.
TEST(SimSessionChecks, EveryEndpointRefusesWrongCredentialsAndAnEndedSession) {
    ServiceUnderTest sim;
    const LoggedIn good = sim.logIn();
    // Copies the good session and applies one change, so each variant differs from it in a single
    // credential.
    const auto with = [&](const std::function<void(LoggedIn&)>& change) {
        LoggedIn changed = good;
        change(changed);
        return changed;
    };
    const struct {
        const char* credential;
        LoggedIn presented;
    } variants[] = {
        {"skey", with([](LoggedIn& s) { s.skey = "@crypt_00000000_00000000000000000000000000000000"; })},
        {"sid", with([](LoggedIn& s) { s.sid = "AAAAAAAAAAAAAAAA"; })},
        {"uin", with([](LoggedIn& s) { s.uin = "1111111111"; })},
        {"cookies", with([&](LoggedIn& s) { s.cookies = "wxuin=" + good.uin + "; wxsid=ZZZZZZZZZZZZZZZZ"; })},
    };
    for (const Endpoint& endpoint : sessionEndpoints()) {
        SCOPED_TRACE(endpoint.name);
        // Checked first, so an endpoint that refuses everything cannot pass the wrong-credential
        // cases.
        EXPECT_FALSE(endpoint.refused(endpoint.call(sim, good))) << "refused the right credentials";
        for (const auto& variant : variants) {
            // Skips credentials the endpoint's request does not carry; for example, a wrong sid
            // never reaches webwxgetcontact.
            if (!endpoint.carries.contains(variant.credential)) continue;
            SCOPED_TRACE(std::string("wrong ") + variant.credential);
            const HttpReply reply = endpoint.call(sim, variant.presented);
            EXPECT_TRUE(endpoint.refused(reply)) << reply.body;
        }
    }
    // Every endpoint answers an ended session with the code of the way it ended.
    sim.service().endSession(SimSessionEnd::cookiesInvalid);
    // The same endpoints again, now with the right credentials, after the session has ended.
    for (const Endpoint& endpoint : sessionEndpoints()) {
        SCOPED_TRACE(endpoint.name);
        const HttpReply reply = endpoint.call(sim, good);
        EXPECT_TRUE(endpoint.refused(reply)) << reply.body;
        if (endpoint.name == std::string_view("synccheck")) {
            EXPECT_EQ(reply.body, R"(window.synccheck={retcode:"1102",selector:"0"})");
        } else if (endpoint.name != std::string_view("webwxgeticon")) {
            EXPECT_EQ(retOf(reply), "1102");
        }
    }
}

// A sync for an ended session answers Ret 1100 with empty message lists and a sync key of zero
// pairs.
TEST(SimSessionChecks, ASyncForAGoneSessionHasEmptyListsAndNoKey) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    sim.service().endSession();
    const auto key = simtest::syncKeyOf(session.initReply);
    const JsonReader json = JsonReader::fromUtf8(sim.sync(session, key.list, key.count).body);
    EXPECT_EQ(json["BaseResponse.Ret"].rawUtf8(), "1100");  // logged out on the phone
    EXPECT_EQ(json["AddMsgCount"].rawUtf8(), "0");
    EXPECT_EQ(json["AddMsgList"].size(), 0u);
    EXPECT_EQ(json["SyncKey.Count"].rawUtf8(), "0");
}

// --- injected failures ---------------------------------------------------------

// A failure injected into one path, and what the reply it brings must be like.
struct FailureCase {
    // Used in the failure message of each case.
    const char* name;
    // The request path the failure is injected for.
    std::string path;
    SimFailure failure;
    // Checks the reply the failure brings.
    std::function<void(const HttpReply&)> expect;
};

// failNext makes only the next request on the named path fail in the given way. The failures cover
// empty, short, null, non-JSON and cut-off bodies, closed connections and error Rets, and an error
// Ret takes the endpoint's own reply form.
TEST(SimFailures, StandInForTheReplyOfTheNamedPath) {
    const std::string contacts = cgi + "webwxgetcontact";
    const FailureCase cases[] = {
        {"empty body", contacts, SimFailure::emptyBody(),
         [](const HttpReply& r) {
             EXPECT_TRUE(r.complete);
             EXPECT_EQ(r.body, "");
         }},
        {"error Ret", contacts, SimFailure::errorRet(1102),
         [](const HttpReply& r) {
             const JsonReader json = JsonReader::fromUtf8(r.body);
             EXPECT_EQ(json["BaseResponse.Ret"].rawUtf8(), "1102");
             EXPECT_EQ(json["Seq"].rawUtf8(), "0");
             EXPECT_TRUE(json["MemberList"].isArray());
         }},
        {"not JSON", contacts, SimFailure::notJson(),
         [](const HttpReply& r) {
             EXPECT_FALSE(JsonReader::fromUtf8(r.body).valid());
             EXPECT_FALSE(r.body.empty());
         }},
        {"short body", contacts, SimFailure::shortBody(),
         [](const HttpReply& r) {
             EXPECT_TRUE(r.complete);
             EXPECT_GT(r.body.size(), 0u);
             EXPECT_LT(r.body.size(), 10u);
         }},
        {"null", contacts, SimFailure::nullBody(), [](const HttpReply& r) { EXPECT_EQ(r.body, "null"); }},
        {"closed", contacts, SimFailure::closeConnection(), [](const HttpReply& r) { EXPECT_EQ(r.raw, ""); }},
        {"dropped mid-body", contacts, SimFailure::dropMidBody(),
         [](const HttpReply& r) {
             EXPECT_FALSE(r.complete);
             EXPECT_TRUE(r.statusLine.starts_with("HTTP/1.1 200"));
         }},
        {"error Ret of the sync check", cgi + "synccheck", SimFailure::errorRet(1102),
         [](const HttpReply& r) { EXPECT_EQ(r.body, R"(window.synccheck={retcode:"1102",selector:"0"})"); }},
        {"error Ret of the login poll", cgi + "login", SimFailure::errorRet(400),
         [](const HttpReply& r) { EXPECT_EQ(r.body, "window.code=400;"); }},
    };
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    // Issued after login, for the login poll case.
    const std::string uuid = sim.requestUuid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.service().failNext(c.path, c.failure);
        HttpReply reply;
        // Sends the request that the case's path names.
        if (c.path == contacts) {
            reply = contactPage(sim, session, "0");
        } else if (c.path.ends_with("synccheck")) {
            reply = sim.syncCheck(session, simtest::syncKeyOf(session.initReply).query);
        } else {
            // Uses tip 1; the injected 400 replaces the poll's normal answer.
            reply = sim.get(sim.loginHost(), cgi + "login?uuid=" + uuid + "&tip=1&_=1");
        }
        c.expect(reply);
        // Only the next request fails.
        if (c.path == contacts) {
            // The request after a failed one is answered normally again.
            EXPECT_EQ(retOf(contactPage(sim, session, "0")), "0");
        }
    }
}

// A count of 2 fails the next two requests. The path "/qrcode/" also covers "/qrcode/<id>" below
// it, and the third request gets the JPEG again.
TEST(SimFailures, CountDownAndCoverPathsBelowAFolder) {
    ServiceUnderTest sim;
    const std::string uuid = sim.requestUuid();
    sim.service().failNext("/qrcode/", SimFailure::emptyBody(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sim.plainGet(sim.loginHost(), "/qrcode/" + uuid + "?t=webwx").body, "");
    EXPECT_TRUE(sim.plainGet(sim.loginHost(), "/qrcode/" + uuid + "?t=webwx").body.starts_with("\xFF\xD8"));
}

// A failure that replaces the login page's reply does not spend the ticket. The short reply comes
// first, and the same target then gives the real page with ret 0.
TEST(SimFailures, AFailureThatStandsInLeavesTheLoginTicketUsable) {
    ServiceUnderTest sim;
    const std::string uuid = sim.requestUuid();
    sim.service().confirmLogin();
    const std::string body = sim.get(sim.loginHost(), cgi + "login?uuid=" + uuid + "&tip=1&_=1").body;
    const std::string target = textBetween(body, "https://" + sim.webHost(), "\"");
    sim.service().failNext(cgi + "webwxnewloginpage", SimFailure::shortBody());
    EXPECT_LT(sim.get(sim.webHost(), target).body.size(), 10u);
    EXPECT_TRUE(sim.get(sim.webHost(), target).body.starts_with("<error><ret>0</ret>"));
}

// A reply cut off mid-body, or delayed by 300 ms, still lets the send or the remark take effect.
// The text is delivered and its notice is pending, and the remark is set.
TEST(SimFailures, ABrokenOrLateReplyStillLetsTheRequestTakeEffect) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const std::string to = someFriend(sim.service().scenario(), SimFriendship::deletedUser).userName;

    sim.service().failNext(cgi + "webwxsendmsg", SimFailure::dropMidBody());
    EXPECT_FALSE(sim.sendText(session, to, "你好").complete);
    EXPECT_EQ(sim.service().messagesReceivedBy(to), 1u);
    EXPECT_EQ(sim.service().pendingMessageCount(), 1u);

    sim.service().failNext(cgi + "webwxsendmsg", SimFailure::delay(300ms));
    const auto start = Clock::now();
    const HttpReply late = sim.sendText(session, to, "你好");
    EXPECT_GE(elapsedSince(start), 300ms);
    EXPECT_EQ(retOf(late), "0");
    EXPECT_EQ(sim.service().messagesReceivedBy(to), 2u);

    sim.service().failNext(cgi + "webwxoplog", SimFailure::dropMidBody());
    EXPECT_FALSE(sim.setRemark(session, to, "检测").complete);
    EXPECT_EQ(sim.service().remarkOf(to), "检测");
}

// Failures that replace the reply stop the request from taking effect. Nothing is sent, nothing is
// pending and the remark is unchanged, including the Ret 0 reply that kept nothing.
TEST(SimFailures, AFailureThatStandsInForASendOrARemarkChangesNothing) {
    const std::string send = cgi + "webwxsendmsg";
    const std::string remark = cgi + "webwxoplog";
    const struct {
        const char* name;
        std::string path;
        SimFailure failure;
        std::string body;
    } cases[] = {
        {"send: error Ret", send, SimFailure::errorRet(1205), sendRefusedWith1205},
        {"send: empty body", send, SimFailure::emptyBody(), ""},
        {"send: connection closed", send, SimFailure::closeConnection(), ""},
        {"remark: error Ret", remark, SimFailure::errorRet(1205),
         "{\n\"BaseResponse\": {\n\"Ret\": 1205,\n\"ErrMsg\": \"\"\n}\n}\n"},
        {"remark: connection closed", remark, SimFailure::closeConnection(), ""},
        // Users report remarks answered Ret 0 that never take effect.
        {"remark: Ret 0, kept nothing", remark, SimFailure::keptNothing(),
         "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n}\n"},
    };
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const std::string to = someFriend(sim.service().scenario(), SimFriendship::deletedUser).userName;
    // Taken once, before any case, so every case is compared with the same starting remark.
    const auto remarkBefore = sim.service().remarkOf(to);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.service().failNext(c.path, c.failure);
        // Sends or sets a remark, depending on the path the case fails.
        const HttpReply reply = c.path == send ? sim.sendText(session, to, "你好") : sim.setRemark(session, to, "检测");
        EXPECT_EQ(reply.body, c.body);
        // All cases share one service, so the record of sent texts has to stay empty through every
        // case.
        EXPECT_TRUE(sim.service().sentTexts().empty());
        EXPECT_EQ(sim.service().pendingMessageCount(), 0u);
        EXPECT_EQ(sim.service().remarkOf(to), remarkBefore);
    }
}

// Hostile replies each carry just their one fault. Deep nesting, a redirect to plain HTTP, stray
// invalid bytes, a huge cookie and oversized bodies with or without Content-Length all leave the
// rest of the reply as it would otherwise be. After all of them, the contact page is clean again.
TEST(SimFailures, HostileRepliesCarryTheirFaultAndNothingElse) {
    const std::string contacts = cgi + "webwxgetcontact";
    const std::string init = cgi + "webwxinit";
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    // The normal first page, against which the faults are measured.
    const std::string cleanPage = contactPage(sim, session, "0").body;
    const FailureCase cases[] = {
        {"deep nesting in a JSON reply", contacts, SimFailure::deepNesting(5000),
         [](const HttpReply& r) {
             EXPECT_TRUE(r.body.starts_with(R"({"BaseResponse": {"Ret": 0, "ErrMsg": ""}, "User": {"NickName": "x"})"));
             // The nesting is 5000 '[' followed by 5000 ']' and then the closing '}' of the reply.
             EXPECT_NE(r.body.find(std::string(5000, '[') + std::string(5000, ']') + "}"), std::string::npos);
             EXPECT_EQ(std::ranges::count(r.body, '['), 5000);
         }},
        {"deep nesting elsewhere", "/jslogin", SimFailure::deepNesting(3),
         [](const HttpReply& r) { EXPECT_EQ(r.body, "[[[]]]"); }},
        {"redirect to plain HTTP", init, SimFailure::redirectToPlainHttp(),
         [&sim](const HttpReply& r) {
             EXPECT_EQ(r.statusLine, "HTTP/1.1 302 Found");
             EXPECT_EQ(r.header("Location"), "http://" + sim.webHost() + "/plain-landing");
         }},
        {"invalid UTF-8", contacts, SimFailure::invalidUtf8(),
         [&cleanPage](const HttpReply& r) {
             // Removing every 0xFF byte gives the clean page exactly, so the stray bytes are the
             // only change.
             std::string repaired = r.body;
             std::erase(repaired, '\xFF');
             EXPECT_EQ(repaired, cleanPage);
             // Each name starts with the stray byte, and nothing else has one.
             const std::size_t names = occurrences(r.body, "\"NickName\": \"");
             EXPECT_GT(names, 1u);
             EXPECT_EQ(occurrences(r.body, "\"NickName\": \"\xFF"), names);
             EXPECT_EQ(occurrences(r.body, "\xFF"), names);
         }},
        {"huge cookie", contacts, SimFailure::hugeCookie(20 * 1024),
         [&cleanPage](const HttpReply& r) {
             EXPECT_EQ(r.body, cleanPage);
             const auto cookies = r.headers("Set-Cookie");
             ASSERT_EQ(cookies.size(), 1u);
             // The header line is rebuilt with its name and CRLF, so the 20480 bytes count the
             // whole line: 12 bytes of "Set-Cookie: ", 2 of CRLF and 20466 of cookie.
             EXPECT_EQ(std::string("Set-Cookie: " + cookies[0] + "\r\n").size(), 20u * 1024);
             EXPECT_TRUE(cookies[0].starts_with("wxbulk=bbb"));
         }},
        {"oversize", contacts, SimFailure::oversize(1 << 20),
         [&cleanPage](const HttpReply& r) {
             EXPECT_TRUE(r.complete);
             // 1 << 20 is 1048576, and Content-Length announces that full size.
             EXPECT_EQ(r.header("Content-Length"), std::to_string(1 << 20));
             ASSERT_EQ(r.body.size(), 1u << 20);
             EXPECT_EQ(r.body.substr(0, cleanPage.size()), cleanPage);
             // Everything after the clean page is space padding up to the full size.
             EXPECT_EQ(r.body.find_first_not_of(' ', cleanPage.size()), std::string::npos);
         }},
        {"oversize, unannounced", contacts, SimFailure::oversizeUnannounced(1 << 20),
         [&cleanPage](const HttpReply& r) {
             EXPECT_EQ(r.header("Content-Length"), "");
             ASSERT_EQ(r.body.size(), 1u << 20);
             EXPECT_EQ(r.body.substr(0, cleanPage.size()), cleanPage);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.service().failNext(c.path, c.failure);
        if (c.path == contacts) {
            c.expect(contactPage(sim, session, "0"));
        } else if (c.path == init) {
            c.expect(sim.post(sim.webHost(), init + "?r=1", ServiceUnderTest::initBody(session), session.cookies));
        } else {
            // The remaining case's path is /jslogin, asked with the configured app id.
            c.expect(sim.get(sim.loginHost(), c.path + "?appid=" + sim.options().appId));
        }
    }
    // Each injected failure was used once, so the page is clean again.
    EXPECT_EQ(contactPage(sim, session, "0").body, cleanPage);
}

// With repeatedSeq for three requests, the first page's Seq and every later page give back the Seq
// that was asked for. A client that follows Seq alone would therefore ask for the same page
// forever.
TEST(SimFailures, ARepeatedSeqNamesThePageAskedForAgainAndAgain) {
    SimServiceOptions options = simtest::quickOptions();
    // Ten per page, so the first page's Seq is not "0".
    options.contactPageSize = 10;
    ServiceUnderTest sim(options);
    const LoggedIn session = sim.logIn();
    const std::string contacts = cgi + "webwxgetcontact";
    sim.service().failNext(contacts, SimFailure::repeatedSeq(), 3);
    const std::string first(JsonReader::fromUtf8(contactPage(sim, session, "0").body)["Seq"].rawUtf8());
    ASSERT_NE(first, "0");
    for (int i = 0; i < 2; ++i) {
        const JsonReader page = JsonReader::fromUtf8(contactPage(sim, session, first).body);
        EXPECT_EQ(page["Seq"].rawUtf8(), first);
        EXPECT_GT(page["MemberList"].size(), 0u);
    }
}

// repeatedPage answers a request for the second page with the first page's exact body, whose Seq
// names the page asked for. It does so only once.
TEST(SimFailures, ARepeatedPageGivesTheFirstPageAgainWhoseSeqNamesThePageAskedFor) {
    SimServiceOptions options = simtest::quickOptions();
    options.contactPageSize = 10;
    ServiceUnderTest sim(options);
    const LoggedIn session = sim.logIn();
    const std::string contacts = cgi + "webwxgetcontact";
    const std::string firstBody = contactPage(sim, session, "0").body;
    const std::string second(JsonReader::fromUtf8(firstBody)["Seq"].rawUtf8());
    ASSERT_NE(second, "0");
    sim.service().failNext(contacts, SimFailure::repeatedPage());
    EXPECT_EQ(contactPage(sim, session, second).body, firstBody);
    // Once: the next ask gets the page asked for.
    EXPECT_NE(contactPage(sim, session, second).body, firstBody);
}

// The clean page is sent in pieces of a quarter of its size plus one, so at most four pieces, 50
// ms apart. For example, a 1000-byte page goes as 251, 251, 251 and 247 bytes, and the whole reply
// still arrives intact after at least 200 ms.
TEST(SimFailures, ATrickleDeliversTheWholeReplyLate) {
    ServiceUnderTest sim;
    const LoggedIn session = sim.logIn();
    const std::string cleanPage = contactPage(sim, session, "0").body;
    const std::size_t step = cleanPage.size() / 4 + 1;
    sim.service().failNext(cgi + "webwxgetcontact", SimFailure::trickle(step, 50ms));
    const auto start = Clock::now();
    const HttpReply reply = contactPage(sim, session, "0");
    EXPECT_GE(elapsedSince(start), 200ms);
    EXPECT_EQ(reply.body, cleanPage);
}

// --- many connections at once --------------------------------------------------------

TEST(SimConcurrency, SendersAndTheSyncLoopRunSideBySide) {
    // A 100 ms hold keeps the sync loop thread cycling while the senders work, so it sees
    // `sending` turn false soon after.
    SimServiceOptions options = simtest::quickOptions();
    options.syncCheckHold = 100ms;
    ServiceUnderTest sim(options);
    const LoggedIn session = sim.logIn();
    const SimScenario scenario = sim.service().scenario();
    const auto deleted = scenario.friendsWith(SimFriendship::deletedUser);
    const auto blocked = scenario.friendsWith(SimFriendship::blockedUser);
    ASSERT_FALSE(deleted.empty());
    ASSERT_FALSE(blocked.empty());
    constexpr int sendersCount = 4;
    constexpr int textsEach = 5;

    // Written by the main thread and read by the sync loop thread. The `notices` map is touched
    // only by the sync loop until it is joined.
    std::atomic<bool> sending{true};
    std::map<std::string, int> notices;
    std::thread syncLoop([&] {
        auto key = simtest::syncKeyOf(session.initReply);
        const auto drain = [&] {
            const HttpReply reply = sim.sync(session, key.list, key.count);
            const JsonReader json = JsonReader::fromUtf8(reply.body);
            for (std::size_t i = 0; i < json["AddMsgList"].size(); ++i) {
                notices[unquoted(json["AddMsgList"].at(i)["FromUserName"].rawUtf8())] += 1;
            }
            key = simtest::syncKeyOf(reply.body);
        };
        // Drains whenever a check reports selector "2". The drain after the loop picks up notices
        // that arrived after the last check.
        while (sending) {
            if (sim.syncCheck(session, key.query).body.find("selector:\"2\"") != std::string::npos) drain();
        }
        drain();
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < sendersCount; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < textsEach; ++i) {
                // Each sender alternates by (s + i) parity. Sender 0 writes to the deleted friend
                // for i = 0, 2, 4 and to the blocked one for i = 1, 3.
                const SimContact& to = (s + i) % 2 == 0 ? *deleted[0] : *blocked[0];
                EXPECT_EQ(retOf(sim.sendText(session, to.userName, "你好")), "0");
                // Fetches a contact page between sends, so reads run alongside the sends and the
                // sync loop.
                contactPage(sim, session, "0");
            }
        });
    }
    for (auto& sender : senders) sender.join();
    sending = false;
    syncLoop.join();

    // 4 senders × 5 texts = 20 sends in total, each of which has to bring exactly one notice.
    EXPECT_EQ(notices[deleted[0]->userName] + notices[blocked[0]->userName], sendersCount * textsEach);
    EXPECT_EQ(
        sim.service().messagesReceivedBy(deleted[0]->userName) + sim.service().messagesReceivedBy(blocked[0]->userName),
        static_cast<std::size_t>(sendersCount * textsEach));
}

}  // namespace
}  // namespace velmo
