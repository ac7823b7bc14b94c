/*
 * Tests loadContacts against a simulated server that answers each request with the next scripted
 * reply body. The fixture's serve installs a handler that hands out replies by a shared counter
 * and keeps repeating the last one once the list runs out, so a test can script pages, retries,
 * errors and endless bad answers. Each test then checks the requests sent and their seq values,
 * the friend and group lists, the status text, or the log files. friendJson and page build bodies
 * with the fields the loader reads, and emptyPageOfLength builds a body of a chosen size.
 */
#include "contacts/contact_retrieval.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/core_fixture.h"
#include "support/recording_view.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

// NickName repeats UserName, so a test can find a row's nickname from its user name; the single
// "@" and the webwxgeticon path set these entries apart from the "@@room" group entries used
// below.
std::string friendJson(const std::string& userName, const std::string& initials) {
    return "{\n\"UserName\": \"" + userName + "\",\n\"NickName\": \"" + userName + "\",\n\"AttrStatus\": 33656933,\n"
           "\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgeticon?username=" + userName + "\",\n"
           "\"PYInitial\": \"" + initials + "\"\n}\n";
}

// Seq is passed as text so a test can write "0" for the last page or any number for the next
// request; for example page({a, b}, "12345") gives MemberCount 2, a two-item MemberList and Seq
// 12345.
std::string page(const std::vector<std::string>& members, const std::string& seq) {
    std::string list;
    for (const auto& m : members) list += (list.empty() ? "" : ",") + m;
    return "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"MemberCount\": " + std::to_string(members.size()) +
           ",\n\"MemberList\": [" + list + "],\n\"Seq\": " + seq + "\n}\n";
}

// An empty last page padded to an exact length.
std::string emptyPageOfLength(std::size_t length) {
    // The body is 44 characters long, so length must be at least 44 or the size_t subtraction
    // below wraps.
    std::string body = "{\"MemberCount\": 0,\"MemberList\": [],\"Seq\": 0}";
    // Spaces go just before the closing brace, which keeps the JSON valid; for example length 99
    // inserts 55 spaces.
    body.insert(body.size() - 1, length - body.size(), ' ');
    return body;
}

class LoadContacts : public ::testing::Test {
protected:
    // The handler may run on another thread, so served_ is guarded by mutex_. serve never resets
    // served_, so a test that calls it again in a loop zeroes served_ first.
    void serve(std::vector<std::string> replies) {
        fixture_.server().setHandler([this, replies](const SimRequest&, const SimControl&) {
            std::lock_guard lock(mutex_);
            const std::string body = served_ < replies.size() ? replies[served_] : replies.back();
            ++served_;
            return simTextResponse(200, body);
        });
    }
    // The server keeps every request since the fixture was built, so looping tests take a count
    // before each run and subtract it.
    std::vector<SimRequest> requests() { return fixture_.server().requests(); }

    test::CoreFixture fixture_;
    test::RecordingView view_;
    std::mutex mutex_;
    std::size_t served_ = 0;
};

// The first request asks for seq 0, the second for the Seq 12345 named by the first reply, and the
// second reply's Seq 0 ends the paging.
TEST_F(LoadContacts, ReadsEveryPageBySeq) {
    const std::string group =
        "{\n\"UserName\": \"@@room\",\n\"AttrStatus\": 0,\n\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgetheadimg?u=1\"\n}\n";
    serve({page({friendJson("@b", "B"), friendJson("@a", "A")}, "12345"), page({friendJson("@c", "C"), group}, "0")});
    ASSERT_TRUE(loadContacts(fixture_.state(), fixture_.state().webClient(), view_));

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // Both requests start with "r=". The 13 characters after it are skipped unchecked, because
    // substr(15) compares only the rest.
    for (const auto& [request, seq] : {std::pair{sent[0], "0"}, std::pair{sent[1], "12345"}}) {
        EXPECT_EQ(request.host, "wx2.qq.com");
        EXPECT_EQ(request.path, "/cgi-bin/mmwebwx-bin/webwxgetcontact");
        ASSERT_EQ(request.query.substr(0, 2), "r=");
        EXPECT_EQ(request.query.substr(15), std::string("&seq=") + seq + "&skey=@crypt_3a5b_9f0c") << request.query;
    }
    const auto friends = fixture_.state().contacts().friends();
    ASSERT_EQ(friends.size(), 3u);  // in reply order until the list is filled
    EXPECT_EQ(friends[0].userName, "@b");
    EXPECT_EQ(friends[2].userName, "@c");
    ASSERT_EQ(fixture_.state().contacts().groups().size(), 1u);
    // One log file is written per request, and each holds the query with its seq.
    EXPECT_NE(readTextFile(fixture_.logFile("6-1.txt")).find("&seq=0&"), std::string::npos);
    EXPECT_NE(readTextFile(fixture_.logFile("6-2.txt")).find("&seq=12345&"), std::string::npos);
}

// "null", a 99-character page and a non-JSON page are each fetched again, and the 100-character
// page is accepted, so 100 characters is the shortest reply taken. The fourth request still asks
// for seq 0, so a retry repeats the same page.
TEST_F(LoadContacts, FetchesShortAndUnreadableRepliesAgain) {
    const std::string notJson = "<html>" + std::string(200, 'x') + "</html>";
    serve({"null", emptyPageOfLength(99), notJson, emptyPageOfLength(100)});
    ASSERT_TRUE(loadContacts(fixture_.state(), fixture_.state().webClient(), view_));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].queryValue("seq"), "0");
    // Four requests for one page.
    EXPECT_EQ(view_.statusHistory(StatusPart::message), std::vector<Text>{fromUtf8("正在读取联系人（第1页）…")});
}

// The reply has no Seq and is padded past 100 characters, so it is accepted as a page and ends the
// paging after one request.
TEST_F(LoadContacts, EndsWhenAPageHasNoSeq) {
    serve({"{\"BaseResponse\": {\"Ret\": 0, \"ErrMsg\": \"\"}, \"MemberList\": [], \"Padding\": \"" +
           std::string(100, 'x') + "\"}"});
    ASSERT_TRUE(loadContacts(fixture_.state(), fixture_.state().webClient(), view_));
    EXPECT_EQ(requests().size(), 1u);
}

// A reply with a nonzero Ret fails the whole load. The third case shows that "@new" from an
// earlier good page is dropped too, so the lists are replaced only after every page has succeeded.
TEST_F(LoadContacts, AnErrorReplyIsAFailedRetrievalThatKeepsTheLists) {
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        std::string ret;
    };
    // An expired session answers with an empty list, Seq 0 and more than 100 characters.
    const auto errorReply = [](const std::string& ret) {
        return "{\n\"BaseResponse\": {\n\"Ret\": " + ret + ",\n\"ErrMsg\": \"\"\n}\n,\n\"MemberCount\": 0,\n"
               "\"MemberList\": [],\n\"Seq\": 0\n}\n" + std::string(20, ' ');
    };
    const std::vector<Case> cases{
        {"session over", {errorReply("1101")}, "1101"},
        {"cookies no longer valid", {errorReply("1102")}, "1102"},
        {"after a good first page", {page({friendJson("@new", "N")}, "777"), errorReply("1100")}, "1100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactRecord old;
        old.userName = "@old";
        // Both the friend and the group list are seeded with "@old" so the test can see that
        // neither is touched.
        fixture_.state().contacts().replace({old}, {old});
        // serve does not reset the shared counter, so each case starts its replies from the first
        // one.
        served_ = 0;
        serve(c.replies);
        EXPECT_FALSE(loadContacts(fixture_.state(), fixture_.state().webClient(), view_));
        ASSERT_EQ(fixture_.state().contacts().friends().size(), 1u);
        EXPECT_EQ(fixture_.state().contacts().friends()[0].userName, "@old");
        EXPECT_EQ(fixture_.state().contacts().groups().size(), 1u);
        EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), "读取联系人失败：服务回答 Ret " + c.ret + "，好友列表保持原样");
    }
}

// A page whose Seq was already seen stops the paging, and its members are not added again. In the
// first case Seq 777 comes back at once: 2 requests, friends @a and @b. In the second, the page
// with Seq 888 adds @c, and the repeated @a is still listed once; then 777 returns: 3 requests.
TEST_F(LoadContacts, ARepeatedPageEndsThePagingAndListsItsFriendsOnce) {
    const std::string group =
        "{\n\"UserName\": \"@@room\",\n\"AttrStatus\": 0,\n\"HeadImgUrl\": \"\\/cgi-bin\\/mmwebwx-bin\\/webwxgetheadimg?u=1\"\n}\n";
    const std::string first = page({friendJson("@a", "A"), friendJson("@b", "B"), group}, "777");
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        std::size_t requests;
    };
    for (const Case& c : {Case{"the first page again", {first, first}, 2},
                          Case{"a later page naming a Seq seen", {first, page({friendJson("@c", "C"), friendJson("@a", "A")}, "888"), first}, 3}}) {
        SCOPED_TRACE(c.what);
        served_ = 0;
        const auto before = requests().size();
        serve(c.replies);
        ASSERT_TRUE(loadContacts(fixture_.state(), fixture_.state().webClient(), view_));
        EXPECT_EQ(requests().size() - before, c.requests);
        std::vector<std::string> names;
        for (const ContactRecord& record : fixture_.state().contacts().friends()) names.push_back(record.userName);
        EXPECT_EQ(names, c.requests == 2 ? (std::vector<std::string>{"@a", "@b"})
                                         : (std::vector<std::string>{"@a", "@b", "@c"}));
        EXPECT_EQ(fixture_.state().contacts().groups().size(), 1u);
        EXPECT_EQ(fixture_.state().contacts().positionsOf("@a").size(), 1u);
    }
}

// Fifty friends go on one page, and member 7 carries a 0xFF byte. All fifty are kept, and that
// byte alone becomes U+FFFD, whose UTF-8 form is EF BF BD.
TEST_F(LoadContacts, AnInvalidByteCostsOneCharacterNotTheList) {
    std::vector<std::string> members;
    for (int i = 0; i < 50; ++i) members.push_back(friendJson("@f" + std::to_string(i), "F"));
    members[7] = friendJson("@bad\xFFname", "B");
    serve({page(members, "0")});
    ASSERT_TRUE(loadContacts(fixture_.state(), fixture_.state().webClient(), view_));
    const auto friends = fixture_.state().contacts().friends();
    ASSERT_EQ(friends.size(), 50u);
    EXPECT_EQ(friends[7].nickName, fromUtf8("@bad\xEF\xBF\xBDname"));
}

// The served "null" repeats forever, so the loader keeps retrying until the stop token passed to
// webClient fires after 100 ms. It then returns false and leaves the old friend list in place. The
// jthread joins when it goes out of scope.
TEST_F(LoadContacts, AStopEndsTheRetriesAndKeepsTheOldLists) {
    ContactRecord old;
    old.userName = "@old";
    fixture_.state().contacts().replace({old}, {});
    serve({"null"});
    std::stop_source stop;
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    EXPECT_FALSE(loadContacts(fixture_.state(), fixture_.state().webClient(stop.get_token()), view_));
    EXPECT_EQ(fixture_.state().contacts().friends().at(0).userName, "@old");
}

}  // namespace
}  // namespace velmo
