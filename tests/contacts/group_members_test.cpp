// The group chats' details at login and the group-member export, against the
// simulated service: batches of 50, the stranger filter, the file, the busy guard.

#include "contacts/group_members.h"

#include <gtest/gtest.h>

#include "core/contact_batches.h"
#include "core/reply_values.h"
#include "text/json_reader.h"
#include "support/screening_fixture.h"

namespace velmo {
namespace {

// Login and the export both send batch requests to this path, and tests count them by it.
constexpr const char* kBatchPath = "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact";

// 120 group chats: the usual six, a chat of 500 (the user, every friend, strangers
// of whom every seventh has AttrStatus 0), one of three, one of two, a nameless
// one, and small chats of the user and one friend to make up the number.
SimScenario groupScenario() {
    SimScenario scenario = SimScenario::demo(30);
    std::vector<std::string> friends;
    for (const SimContact& contact : scenario.contacts) {
        if (contact.kind == SimContactKind::person) friends.push_back(contact.userName);
    }
    // Every seventh stranger, i = 0, 7, 14 and so on, has AttrStatus 0 and must be left out; sex
    // alternates between 1 and 2.
    for (int i = 0; i < 480; ++i) {
        SimContact stranger{.kind = SimContactKind::stranger,
                            .userName = "@stranger" + std::to_string(i),
                            .nickName = "路人" + std::to_string(i),
                            .sex = 1 + i % 2,
                            .province = "广东",
                            .attrStatus = i % 7 == 0 ? 0 : 100000 + i};
        scenario.strangers.push_back(stranger);
    }
    // The user and chat room names use the current contact count, so each chat gets unique names.
    // The user is always the first member.
    const auto chat = [&](std::string name, std::vector<std::string> members) {
        SimContact group{.kind = SimContactKind::groupChat,
                         .userName = "@@chat" + std::to_string(scenario.contacts.size()),
                         .nickName = std::move(name),
                         .encryChatRoomId = "@room" + std::to_string(scenario.contacts.size())};
        group.members.push_back({scenario.self.userName, ""});
        for (auto& member : members) group.members.push_back({std::move(member), ""});
        scenario.contacts.push_back(std::move(group));
    };
    // The big chat takes every friend, then strangers from @stranger0 upward until it has 499
    // members; with the user that makes 500.
    std::vector<std::string> big(friends);
    for (int i = 0; static_cast<int>(big.size()) < 499; ++i) big.push_back("@stranger" + std::to_string(i));
    chat("五百人大群", big);
    // With the user, these chats have three, two and four members. The two-member chat and the
    // nameless one are left out of the stranger collection.
    chat("三人群", {friends[0], "@stranger470"});
    chat("两人群", {"@stranger471"});
    chat("", {"@stranger472", "@stranger473", "@stranger474"});
    while (scenario.ofKind(SimContactKind::groupChat).size() < 120) chat("小群", {friends[1]});
    return scenario;
}

class GroupMembers : public ::testing::Test {
protected:
    GroupMembers() : fixture_(groupScenario()) {}
    // An ASSERT failing in SetUp skips the test body, so no test runs without a session.
    void SetUp() override { ASSERT_TRUE(fixture_.logIn()); }

    // Who should be collected: chats with a name and more than two members, their members
    // who are not the user, not friends and not AttrStatus 0, in chat and member order.
    std::vector<std::string> expectedStrangers() {
        // find returns null for a name that is not in the scenario, and such members are skipped.
        const SimScenario scenario = fixture_.service().scenario();
        std::vector<std::string> names;
        for (const SimContact& chat : scenario.contacts) {
            if (chat.kind != SimContactKind::groupChat || chat.nickName.empty() || chat.members.size() <= 2) continue;
            for (const SimGroupMember& member : chat.members) {
                const SimContact* person = scenario.find(member.userName);
                if (member.userName == scenario.self.userName || person == nullptr ||
                    person->kind != SimContactKind::stranger || person->attrStatus == 0) {
                    continue;
                }
                names.push_back(member.userName);
            }
        }
        return names;
    }

    test::ScreeningFixture fixture_;
};

TEST_F(GroupMembers, LoginAsksForTheChatsFiftyAtATimeAndKeepsTheStrangers) {
    const auto batches = fixture_.login().sent(kBatchPath);
    // 120 chats asked for 50 at a time make three requests, of 50, 50 and 20 items.
    ASSERT_EQ(batches.size(), 3u);
    for (const auto& [batch, count] : {std::pair{0, 50}, {1, 50}, {2, 20}}) {
        const auto body = JsonReader::fromUtf8(batches[static_cast<std::size_t>(batch)].body);
        EXPECT_EQ(body["Count"].rawUtf8(), std::to_string(count));
        EXPECT_EQ(body["List"].size(), static_cast<std::size_t>(count));
        // rawUtf8 gives the JSON text as written, so "\"\"" means an empty string is sent for each
        // room id.
        EXPECT_EQ(body["List"].at(0)["EncryChatRoomId"].rawUtf8(), "\"\"");
    }

    std::vector<std::string> kept;
    for (const GroupStrangerEntry& entry : fixture_.state().contacts().strangers()) kept.push_back(entry.userName);
    EXPECT_EQ(kept, expectedStrangers());
    // The big chat alone holds hundreds of strangers, fewer every seventh one.
    EXPECT_GT(kept.size(), 400u);

    const auto groups = fixture_.state().contacts().groups();
    const auto countOf = [&](const char* name) {
        for (const auto& group : groups) {
            if (group.nickName == fromUtf8(name)) return group.memberCount;
        }
        return -1;
    };
    EXPECT_EQ(countOf("五百人大群"), 500);
    EXPECT_EQ(countOf("两人群"), 2);
    // The two-member chat still gets its count. The nameless chat stays at 0.
    EXPECT_EQ(countOf(""), 0);  // no name, no count
}

TEST_F(GroupMembers, TheExportReadsTheStrangersOnceAndWritesOneRowEach) {
    const std::size_t loginBatches = fixture_.login().sent(kBatchPath).size();
    fixture_.program().exportGroupMembers();
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));

    const auto strangers = fixture_.state().contacts().strangers();
    // Batches round up, for example 430 strangers need (430 + 49) / 50 = 9 requests.
    const std::size_t expectedBatches = (strangers.size() + 49) / 50;
    const auto batches = fixture_.login().sent(kBatchPath);
    ASSERT_EQ(batches.size() - loginBatches, expectedBatches);
    const auto first = JsonReader::fromUtf8(batches[loginBatches].body);
    EXPECT_EQ(first["List"].at(0)["UserName"].rawUtf8(), "\"" + strangers[0].userName + "\"");
    EXPECT_EQ(toUtf8(fixture_.view().status(StatusPart::message)),
              "读取群成员信息进度:" + std::to_string(strangers.size()) + "/" + std::to_string(strangers.size()));
    EXPECT_EQ(toUtf8(fixture_.view().messages().back()), "已保存到运行目录下'\\群成员信息.txt'");

    const auto members = fixture_.state().contacts().groupMembers();
    ASSERT_EQ(members.size(), strangers.size());
    for (std::size_t i = 0; i < strangers.size(); ++i) EXPECT_EQ(members[i].userName, strangers[i].userName) << i;
    const Text file = readFileBytes(fixture_.login().runDir() / "群成员信息.txt");
    const auto lines = splitText(file, "\r\n");
    // Each row ends with a tab, so it splits into six fields with the last one empty.
    ASSERT_EQ(lines.size(), strangers.size() + 2);  // the header, a row each, and nothing after the last CR LF
    for (std::size_t i = 0; i < strangers.size(); ++i) {
        const auto fields = splitText(lines[i + 1], "\t");
        ASSERT_EQ(fields.size(), 6u) << i;
        EXPECT_EQ(fields[0], std::to_string(i + 1));
        EXPECT_EQ(fields[3], members[i].nickName) << i;
        EXPECT_EQ(fields[4], members[i].sex) << i;
    }

    // The second export reuses the members already read: no new batch request, and the file is
    // identical byte for byte.
    fixture_.program().exportGroupMembers();  // the same rows again, without a request
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));
    EXPECT_EQ(fixture_.login().sent(kBatchPath).size(), batches.size());
    EXPECT_EQ(readFileBytes(fixture_.login().runDir() / "群成员信息.txt"), file);
}

// A screening run holds the program busy, so the export is refused with a message and sends no
// request. The run is stopped at the end so it does not outlive the test.
TEST_F(GroupMembers, TheExportIsRefusedWhileAScreeningRunIsGoing) {
    fixture_.writeMassMessages("你好");
    fixture_.setOptions("100000", "3");
    test::startRunAndWait(fixture_.program());
    const std::size_t before = fixture_.login().sent(kBatchPath).size();
    fixture_.program().exportGroupMembers();
    EXPECT_EQ(toUtf8(fixture_.view().messages().back()), "不能同时操作");
    EXPECT_EQ(fixture_.login().sent(kBatchPath).size(), before);
    fixture_.program().screening().stop();
}

// Two item strings are joined into valid JSON with Count 2. rawUtf8 of the Uin is "1" without
// quotes, so it is written as a number.
TEST(BatchContactBody, JoinsItsItemsWithOneComma) {
    SessionState session{.uin = "1", .sid = "s", .skey = "k"};
    const auto body = JsonReader::fromUtf8(batchContactBody(session, {R"({"UserName": "@@a","EncryChatRoomId": ""})",
                                                                    R"({"UserName": "@@b","EncryChatRoomId": ""})"}));
    ASSERT_TRUE(body.valid());
    EXPECT_EQ(body["Count"].rawUtf8(), "2");
    EXPECT_EQ(body["List"].size(), 2u);
    EXPECT_EQ(body["BaseRequest.Uin"].rawUtf8(), "1");
}

}  // namespace
}  // namespace velmo
