// The pure routines of screening: which text a friend gets and how it is cut,
// the request bodies, the remark names and the notices that count.

#include <gtest/gtest.h>

#include "core/contact_record.h"
#include "core/program_state.h"
#include "text/code_pages.h"
#include "text/json_reader.h"
#include "screening/mass_messages.h"
#include "screening/remark_names.h"
#include "screening/remark_operations.h"
#include "screening/run_progress.h"
#include "core/service_ret.h"
#include "screening/text_sender.h"
#include "screening/zombie_notices.h"
#include "text/text_files.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

// Tests for the screening routines, written so that every expected value reads in UTF-8: inputs go
// through fromUtf8 into the program's code page and results come back through toUtf8, and this
// helper does that for a whole list. Most tests loop over a table of cases and stream the failing
// case into the message. The mass-message file test writes real files into a temporary run
// directory and loads them through ProgramState. The request-body tests parse their output back
// with JsonReader, whose rawUtf8 gives the raw JSON token, so strings still carry their quotes and
// escapes.
std::vector<std::string> utf8(const std::vector<Text>& texts) {
    std::vector<std::string> out;
    for (const auto& text : texts) out.push_back(toUtf8(text));
    return out;
}

// Lines end at CRLF or a bare LF, and empty lines are dropped. A line of spaces still counts as a
// line. Bars and backslashes stay as typed, because they are only split later by messagePieces.
TEST(MassMessages, KeepsTheNonEmptyLinesInOrder) {
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    for (const auto& c : {Case{"a\r\n\r\nb\r\nc", {"a", "b", "c"}}, Case{"a\r\nb\r\n", {"a", "b"}},
                          Case{"", {}}, Case{"  \r\n", {"  "}}, Case{"一|二\r\n三\\四", {"一|二", "三\\四"}},
                          // written on Linux or macOS
                          Case{"a\nb\n", {"a", "b"}}, Case{"a\r\n\nb", {"a", "b"}}}) {
        EXPECT_EQ(utf8(massMessageLinesOf(fromUtf8(c.file))), c.lines) << c.file;
    }
}

// The sequence counts from 1, and sequence n takes line (n-1) mod count. For example, 6 with five
// lines gives index 0, "1", and 7 gives "2".
TEST(PickMassText, TheTickedFriendsTakeTheLinesInTurn) {
    const std::vector<Text> five{"1", "2", "3", "4", "5"};
    const std::vector<std::string> expected{"1", "2", "3", "4", "5", "1", "2"};
    for (int sequence = 1; sequence <= 7; ++sequence) {
        EXPECT_EQ(pickMassText(five, sequence), expected[static_cast<std::size_t>(sequence - 1)]) << sequence;
    }
    // An empty list yields an empty text rather than a modulo by zero.
    EXPECT_EQ(pickMassText({}, 3), "");
}

// Empty pieces vanish, so "|a||b|" gives just "a" and "b" and "||" gives nothing. A lone backslash
// becomes "\n", which is not empty and is kept.
TEST(MessagePieces, SplitsAtBarsTurnsBackslashesIntoLineBreaksAndDropsEmptyPieces) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // The CJK cases only pass if the split walks whole characters of the code page. A byte-by-byte
    // scan would cut "億衆乗" or "淺\東" at the second byte of a character.
    for (const auto& c : {Case{"你好|在吗", {"你好", "在吗"}}, Case{"第一行\\第二行", {"第一行\n第二行"}},
                          Case{"", {}}, Case{"||", {}}, Case{"|a||b|", {"a", "b"}}, Case{"\\", {"\n"}},
                          // Characters whose second byte is 0x7C ("|") or 0x5C ("\\") in the program's code page.
                          Case{"東京|淺草", {"東京", "淺草"}}, Case{"億衆乗", {"億衆乗"}}, Case{"淺\\東", {"淺\n東"}},
                          Case{"表示|", {"表示"}}, Case{"😀|a", {"😀", "a"}}}) {
        EXPECT_EQ(utf8(messagePieces(fromUtf8(c.text))), c.pieces) << c.text;
    }
    // A byte that begins no character stands on its own, and so does the "|" after it.
    EXPECT_EQ(messagePieces(std::string("a|\x96")), (std::vector<Text>{"a", "\x96"}));
    EXPECT_EQ(messagePieces(std::string("\x96 |b")), (std::vector<Text>{"\x96 ", "b"}));
    // The two bytes before the bar stay together as one piece.
    EXPECT_EQ(messagePieces(std::string("\x81\x30|b")), (std::vector<Text>{"\x81\x30", "b"}));
}

// Guards the cases above: if the code page gave these characters other bytes, those cases would
// pass without testing the hazard. ASSERT stops before bytes[1] is read when the size is wrong.
TEST(MessagePieces, TheCharactersOfTheTestsHaveTheMarksAsTheirSecondByte) {
    for (const char* character : {"東", "億", "淺", "衆", "乗"}) {
        const Text bytes = fromUtf8(character);
        ASSERT_EQ(bytes.size(), 2u) << character;
        EXPECT_TRUE(bytes[1] == '|' || bytes[1] == '\\') << character;
    }
}

// A line is dropped only when all of its pieces are empty. " " and "b|" each still have a
// non-empty piece to send.
TEST(SendableLines, LeavesOutLinesWithNothingToSend) {
    EXPECT_EQ(utf8(sendableLines({"|", "a", "||", " ", "b|"})), (std::vector<std::string>{"a", " ", "b|"}));
    EXPECT_TRUE(sendableLines({"|", "||"}).empty());
}

// The same typed text is stored three ways, and each way must load to the same two lines.
// massEditorText must give back exactly the typed text, CRLF included.
TEST(MassMessages, AFileInUtf8IsReadAsUtf8ByTheRunAndTheEditor) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string typed = "東京|淺\r\n你好";
    for (const auto& c : {Case{"program's code page", fromUtf8(typed)}, Case{"UTF-8", typed},
                          Case{"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + typed}}) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case, so one case's file cannot be read by the next.
        test::TempDir dir;
        ProgramState state(RunSettings{.runDir = dir.path()});
        writeTextFile(massMessageFile(dir.path()), c.bytes);
        loadMassMessages(state);
        EXPECT_EQ(utf8(state.massMessageLines()), (std::vector<std::string>{"東京|淺", "你好"}));
        EXPECT_EQ(toUtf8(massEditorText(state)), typed);
    }
}

// The quote, backslash and newline in the content come back escaped, while "#fs" and "#l" are
// carried as plain text with nothing put in their place. The Uin is a bare number token, but the
// user names are quoted strings.
TEST(SendMessageBody, IsValidJsonThatCarriesTheTextAsTyped) {
    SessionState session{.uin = "2000000001", .sid = "sid16", .skey = "@crypt_1", .selfUserName = "@self"};
    const Text typed = fromUtf8("说\"你好\" #fs #l 1\\2\n");
    const std::string body = sendMessageBody(session, typed, "@friend");
    const auto json = JsonReader::fromUtf8(body);
    ASSERT_TRUE(json.valid()) << body;
    EXPECT_EQ(json["BaseRequest.Uin"].rawUtf8(), "2000000001");
    EXPECT_EQ(json["Msg.Type"].rawUtf8(), "1");
    EXPECT_EQ(json["Msg.Content"].rawUtf8(), R"("说\"你好\" #fs #l 1\\2\n")");
    EXPECT_EQ(json["Msg.FromUserName"].rawUtf8(), "\"@self\"");
    EXPECT_EQ(json["Msg.ToUserName"].rawUtf8(), "\"@friend\"");
    // LocalID and ClientMsgId must be the same token, 17 digits plus its two quotes.
    const auto localId = json["Msg.LocalID"].rawUtf8();
    EXPECT_EQ(localId, json["Msg.ClientMsgId"].rawUtf8());
    EXPECT_EQ(localId.size(), 19u) << "17 digits in quotes";
    EXPECT_EQ(json["Scene"].rawUtf8(), "0");
}

// The remark name is escaped like message content, and "#uin" in it stays literal. CmdId 2 marks
// the request as a remark change.
TEST(RemarkBody, IsValidJsonWhateverTheName) {
    SessionState session{.uin = "1", .sid = "s", .skey = "k"};
    const auto json = JsonReader::fromUtf8(remarkBody(session, "@a", fromUtf8("老\"王\" #uin")));
    ASSERT_TRUE(json.valid());
    EXPECT_EQ(json["RemarkName"].rawUtf8(), R"("老\"王\" #uin")");
    EXPECT_EQ(json["CmdId"].rawUtf8(), "2");
    EXPECT_EQ(json["BaseRequest.Uin"].rawUtf8(), "1");
}

// The Ret inside BaseResponse is returned. An object without BaseResponse counts as 0. An empty
// reply, HTML, JSON null or a Ret that is not a number all give kRequestFailed.
TEST(ServiceRet, FailsWhatIsNoJsonObject) {
    struct Case {
        std::string reply;
        int ret;
    };
    for (const auto& c : {Case{R"({"BaseResponse":{"Ret":0,"ErrMsg":""}})", 0},
                          Case{R"({"BaseResponse":{"Ret":1205,"ErrMsg":""}})", 1205}, Case{R"({"MsgID":"1"})", 0},
                          Case{"", kRequestFailed}, Case{"<html>502</html>", kRequestFailed},
                          Case{"null", kRequestFailed}, Case{R"({"BaseResponse":{"Ret":"x"}})", kRequestFailed}}) {
        EXPECT_EQ(serviceRet(c.reply), c.ret) << c.reply;
    }
}

// Numbers are padded to four digits, and wider ones are kept whole, so 12345 gives "12345".
// zombieRemarkName puts this number after a fixed prefix.
TEST(RemarkNames, NumberZombiesWithAtLeastFourDigits) {
    struct Case {
        int n;
        const char* text;
    };
    for (const auto& c : {Case{0, "0000"}, Case{1, "0001"}, Case{42, "0042"}, Case{999, "0999"}, Case{1000, "1000"},
                          Case{12345, "12345"}}) {
        EXPECT_EQ(formatZombieNumber(c.n), c.text);
    }
    EXPECT_EQ(toUtf8(zombieRemarkName(7)), "A0000Tarsel检测僵尸0007");
    // "A0000" counts even after other text, but the shorter "A000" does not.
    EXPECT_TRUE(isZombieRemark(fromUtf8("老王A0000")));
    EXPECT_FALSE(isZombieRemark(fromUtf8("A000")));
}

// A sex word plus "-" with text after it gives -1. The empty remark, "男-" on its own and "abc"
// give 0, and every other case gives 1. The test name ties the cut to bytes of the code page, not
// to characters.
TEST(RemarkNames, SexPrefixesCountInBytesOfTheProgramsCodePage) {
    struct Case {
        const char* remark;
        int state;
    };
    for (const auto& c : {Case{"", 0}, Case{"男-", 0}, Case{"abc", 0}, Case{"男-北京", -1}, Case{"女-x", -1},
                          Case{"未知-", -1}, Case{"未知", 1}, Case{"老同学", 1}, Case{"男北京", 1}}) {
        EXPECT_EQ(remarkPrefixState(fromUtf8(c.remark)), c.state) << c.remark;
    }
    // The parts are joined as sex-province-name. A set remarkName is used in place of the
    // nickname, and an empty province leaves "--".
    ContactRecord record{.nickName = fromUtf8("小明"), .sex = fromUtf8("男"), .province = fromUtf8("广东")};
    EXPECT_EQ(toUtf8(sexRegionRemarkName(record)), "男-广东-小明");
    record.province.clear();
    record.remarkName = fromUtf8("老同学");
    EXPECT_EQ(toUtf8(sexRegionRemarkName(record)), "男--老同学");
}

// Only type "10000" is matched; the same text under type "1" or an empty type gives none. The
// rate-limit phrase followed by the wait for a friend request counts as deleted, not rateLimited.
// Link markup, raw or escaped as &lt; and &gt;, must not stop a match, and neither may a nickname
// that holds one of the phrases.
TEST(NoticeKind, OnlySystemNoticesCount) {
    struct Case {
        const char* type;
        const char* content;
        NoticeKind kind;
    };
    for (const auto& c : {Case{"10000", "小王开启了朋友验证，你还不是他（她）朋友。请先发送朋友验证请求，对方验证通过后，才能聊天。",
                               NoticeKind::deleted},
                          Case{"10000", "消息已发出，但被对方拒收了。", NoticeKind::blocked},
                          Case{"10000", "被对方拒收。请先发送朋友验证请求", NoticeKind::blocked},
                          Case{"10000", "发送消息过于频繁，请稍后再试。", NoticeKind::rateLimited},
                          // After a text to someone who is no friend: a deleted friend, not a refusal.
                          Case{"10000", "发送消息过于频繁，等待对方接受你的好友请求后再发。", NoticeKind::deleted},
                          Case{"10000", "The message is successfully sent but rejected by the receiver.", NoticeKind::blocked},
                          Case{"10000", "你已添加了小王，现在可以开始聊天了。", NoticeKind::none},
                          // A link around part of the phrase, raw or escaped as the service's JSON carries it.
                          Case{"10000", "小王开启了朋友验证，你还不是他（她）朋友。请先<a href=\"weixin://findfriend/verifycontact\">"
                                        "发送朋友验证</a>请求，对方验证通过后，才能聊天。",
                               NoticeKind::deleted},
                          Case{"10000", "小王开启了朋友验证，你还不是他（她）朋友。请先&lt;a href=\"weixin://findfriend/verifycontact\"&gt;"
                                        "发送朋友验证&lt;/a&gt;请求，对方验证通过后，才能聊天。",
                               NoticeKind::deleted},
                          Case{"10000", "Wang has enabled Friend Confirmation. You aren't his/her friend. Please send a "
                                        "<a href=\"weixin://findfriend/verifycontact\">friend request</a> first.",
                               NoticeKind::deleted},
                          // The nickname is the friend's own choice: a phrase in it says nothing.
                          Case{"10000", "发送消息过于频繁开启了朋友验证，你还不是他（她）朋友。请先发送朋友验证请求，对方验证通过后，才能聊天。",
                               NoticeKind::deleted},
                          Case{"10000", "被对方拒收 has enabled Friend Confirmation. You aren't his/her friend.", NoticeKind::deleted},
                          Case{"10000", "a < b 消息已发出，但被对方拒收了。", NoticeKind::blocked},
                          Case{"1", "消息已发出，但被对方拒收了。", NoticeKind::none},
                          Case{"", "请先发送朋友验证请求", NoticeKind::none}}) {
        EXPECT_EQ(noticeKind(c.type, fromUtf8(c.content)), c.kind) << c.type << " " << c.content;
    }
}

// The failure count is added only when it is non-zero.
TEST(ZombieRemarksDeleted, NamesFailuresOnlyWhenThereWereAny) {
    EXPECT_EQ(toUtf8(zombieRemarksDeletedText({.cleared = 5})), "删除僵尸备注结束，共删除:5");
    EXPECT_EQ(toUtf8(zombieRemarksDeletedText({.cleared = 4, .failed = 1})), "删除僵尸备注结束，共删除:4，失败:1");
}

// The estimate is the elapsed time per finished item times the items left: 10s over 5 done with 15
// left gives 30. With nothing done there is no pace and so no value, and with nothing left the
// answer is 0.
TEST(RunProgress, EstimatesTheTimeLeftFromThePaceSoFar) {
    using namespace std::chrono_literals;
    EXPECT_FALSE(secondsLeft(10s, 0, 5).has_value());
    EXPECT_EQ(secondsLeft(10s, 5, 15), 30);
    EXPECT_EQ(secondsLeft(1s, 4, 0), 0);
}

}  // namespace
}  // namespace velmo
