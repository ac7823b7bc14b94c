/*
 * Tests the contact list generator for the simulated service and the pinyin reader that gives
 * names their initials and full readings. The demo scenarios are checked for several things: the
 * number of friends who deleted or blocked the user, the identifier format of each kind of
 * contact, and the structure of group chats. Names that are hard to handle must be present, and
 * every ordinary character must have a reading. The same seed must give the same list. The pinyin
 * cases set the expectations the scenario check relies on: what is dropped and what is kept as
 * written.
 */
#include "sim/sim_scenario.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "text/code_pages.h"
#include "sim/sim_pinyin.h"

namespace velmo {
namespace {

// Latin letters and digits are kept as written in both forms, so "iris" stays lower case in the
// initials. Chinese characters give upper-case initials and lower-case full readings. Emoji markup
// spans and quotes are dropped entirely. A character with no reading, such as 𠀀, adds nothing, so
// its initials are shorter than the name.
TEST(SimPinyin, ReadsNamesAsTheServiceDoes) {
    const struct {
        const char* name;
        const char* initials;
        const char* full;
    } cases[] = {
        {"张晓明", "ZXM", "zhangxiaoming"},
        {"欧阳娜娜", "OYNN", "ouyangnana"},
        {"iris", "iris", "iris"},
        {"123木头人", "123MTR", "123mutouren"},
        {"<span class=\"emoji emoji1f339\"></span>", "", ""},
        {"<span class=\"emoji emoji1f604\"></span>阳光男孩", "YGNH", "yangguangnanhai"},
        {"阿\"强\"", "AQ", "aqiang"},
        {"𠀀小宝", "XB", "xiaobao"},
        {"A0000Tarsel检测僵尸0001", "A0000TarselJCJS0001", "A0000Tarseljiancejiangshi0001"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimPinyin reading = simPinyin(c.name);
        EXPECT_EQ(reading.initials, c.initials);
        EXPECT_EQ(reading.full, c.full);
    }
}

// The counts are exact, not ratios. 300 and 100 friends give 5 % deleted and 3 % blocked. A
// five-friend list still has one of each, and a single friend has neither.
TEST(SimScenarioDemo, HasTheAskedFriendsWithAboutFiveAndThreePercentGone) {
    const struct {
        std::size_t friends;
        std::size_t deleted;
        std::size_t blocked;
    } cases[] = {{300, 15, 9}, {100, 5, 3}, {5, 1, 1}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.friends);
        const SimScenario scenario = SimScenario::demo(c.friends);
        EXPECT_EQ(scenario.ofKind(SimContactKind::person).size(), c.friends);
        EXPECT_EQ(scenario.friendsWith(SimFriendship::deletedUser).size(), c.deleted);
        EXPECT_EQ(scenario.friendsWith(SimFriendship::blockedUser).size(), c.blocked);
    }
}

// A person is "@" followed by 32 hex digits, and a group chat is "@@" followed by 64. The uin is
// ten digits without a leading zero. The set starts with the user's own name, so no contact or
// stranger may reuse it, and no two of them may share a name.
TEST(SimScenarioDemo, NamesEveryoneOnceInTheServicesFormats) {
    const SimScenario scenario = SimScenario::demo();
    const std::regex person("@[0-9a-f]{32}");
    const std::regex group("@@[0-9a-f]{64}");
    std::set<std::string> seen{scenario.self.userName};
    EXPECT_TRUE(std::regex_match(scenario.self.userName, person));
    EXPECT_TRUE(std::regex_match(scenario.self.uin, std::regex("[1-9][0-9]{9}")));
    for (const auto* list : {&scenario.contacts, &scenario.strangers}) {
        for (const SimContact& contact : *list) {
            SCOPED_TRACE(contact.nickName);
            EXPECT_TRUE(seen.insert(contact.userName).second) << "twice: " << contact.userName;
            if (contact.kind == SimContactKind::groupChat) {
                EXPECT_TRUE(std::regex_match(contact.userName, group));
                EXPECT_TRUE(std::regex_match(contact.encryChatRoomId, person));
                EXPECT_EQ(contact.attrStatus, 0);
            } else if (contact.kind == SimContactKind::officialAccount) {
                // An official account is either the fixed name "weixin" or uses the person form,
                // and its verify flag must be one of three values.
                EXPECT_TRUE(contact.userName == "weixin" || std::regex_match(contact.userName, person));
                EXPECT_TRUE(contact.verifyFlag == 8 || contact.verifyFlag == 24 || contact.verifyFlag == 56);
                EXPECT_EQ(contact.attrStatus, 0);
            } else {
                EXPECT_TRUE(std::regex_match(contact.userName, person));
                if (contact.kind == SimContactKind::person) {
                    // Only friends are checked here: the decimal form of their attrStatus must be
                    // at least two characters long.
                    EXPECT_GE(std::to_string(contact.attrStatus).size(), 2u);
                }
            }
        }
    }
}

// The demo has exactly six groups. The user is always member zero. Every other member must resolve
// through find() to a person or a stranger. Over all groups there must be at least one unnamed
// group, one group of two, and more than 20 stranger memberships, where a stranger in two groups
// counts twice.
TEST(SimScenarioDemo, GroupChatsHoldTheUserFriendsAndStrangers) {
    const SimScenario scenario = SimScenario::demo();
    const auto groups = scenario.ofKind(SimContactKind::groupChat);
    ASSERT_EQ(groups.size(), 6u);
    std::size_t strangersSeen = 0;
    bool unnamed = false;
    bool ofTwo = false;
    for (const SimContact* group : groups) {
        unnamed = unnamed || group->nickName.empty();
        ofTwo = ofTwo || group->members.size() == 2;
        ASSERT_FALSE(group->members.empty());
        EXPECT_EQ(group->members.front().userName, scenario.self.userName);
        for (std::size_t i = 1; i < group->members.size(); ++i) {
            const SimContact* member = scenario.find(group->members[i].userName);
            ASSERT_NE(member, nullptr) << group->members[i].userName;
            EXPECT_TRUE(member->kind == SimContactKind::person || member->kind == SimContactKind::stranger);
            if (member->kind == SimContactKind::stranger) ++strangersSeen;
        }
    }
    EXPECT_TRUE(unnamed);
    EXPECT_TRUE(ofTwo);
    EXPECT_GT(strangersSeen, 20u);
}

// The names that trip clients up are there, and every ordinary character
// has a reading, so initials are never silently short.
TEST(SimScenarioDemo, CarriesHardNamesAndReadsEveryOrdinaryCharacter) {
    // Nicknames and remarks are joined with "|" so one search finds a needle in either field. The
    // separator itself is ASCII and is skipped by the reading check.
    const SimScenario scenario = SimScenario::demo();
    std::string allNames;
    for (const auto* list : {&scenario.contacts, &scenario.strangers}) {
        for (const SimContact& contact : *list) allNames += contact.nickName + "|" + contact.remarkName + "|";
    }
    for (const char* needle : {"<span class=\"emoji emoji", "\"", "\\", "𠀀", "㐵", "喆", "A0000", "男-"}) {
        EXPECT_NE(allNames.find(needle), std::string::npos) << needle;
    }
    // Characters outside GB2312 still convert to the program's GB18030 and back.
    EXPECT_EQ(toUtf8(fromUtf8("𠀀㐵喆")), "𠀀㐵喆");

    const std::set<std::string> deliberatelyRare{"𠀀", "㐵"};
    // The loop steps through the UTF-8 text using the lead byte's length: 0xF0 and above is four
    // bytes, 0xE0 and above is three, 0xC0 and above is two, and anything else is one. For
    // example, 张 starts with 0xE5 and takes three bytes. Only characters of three or more bytes
    // are checked, and ASCII and two-byte characters pass. The two rare characters are skipped
    // because the pinyin cases show they have no reading.
    for (std::size_t i = 0; i < allNames.size();) {
        const auto lead = static_cast<unsigned char>(allNames[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::string character = allNames.substr(i, length);
        i += length;
        if (length < 3 || deliberatelyRare.contains(character)) continue;
        // Full-width punctuation has no reading, as with the service.
        if (character == "（" || character == "）" || character == "，" || character == "。") continue;
        EXPECT_TRUE(simPinyinKnows(character)) << character;
    }
}

// The user names and nicknames must match in order, not just as a set. A seed that differs by one
// must change even the user's own name.
TEST(SimScenarioDemo, TheSameSeedGivesTheSameScenario) {
    const SimScenario first = SimScenario::demo(50, 11);
    const SimScenario again = SimScenario::demo(50, 11);
    const SimScenario other = SimScenario::demo(50, 12);
    ASSERT_EQ(first.contacts.size(), again.contacts.size());
    for (std::size_t i = 0; i < first.contacts.size(); ++i) {
        EXPECT_EQ(first.contacts[i].userName, again.contacts[i].userName);
        EXPECT_EQ(first.contacts[i].nickName, again.contacts[i].nickName);
    }
    EXPECT_NE(first.self.userName, other.self.userName);
}

}  // namespace
}  // namespace velmo
