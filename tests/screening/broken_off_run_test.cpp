// Going on with a run broken off by the end of a session: the friends of the
// next session's list are known by what stays the same, and only for sure.

#include "screening/broken_off_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/program_state.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "screening/remark_names.h"
#include "contacts/result_words.h"
#include "screening/screening_context.h"
#include "screening/text_sender.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

ContactRecord person(const char* userName, const char* nickName, const char* remark = "") {
    return {.userName = userName, .nickName = fromUtf8(nickName), .sex = fromUtf8("女"), .province = fromUtf8("广东"),
            .remarkName = fromUtf8(remark)};
}

class BrokenOffRunTest : public ::testing::Test {
protected:
    BrokenOffRunTest() : state_(RunSettings{.runDir = dir_.path()}) {}

    // Shows the friends as the list does, ticked, and gives row r the result and tick given.
    void showFriends(const std::vector<ContactRecord>& friends) {
        state_.contacts().replace(PackedContacts(friends), {});
        state_.friendRows().resetRowCount(static_cast<int>(friends.size()), true);
    }
    void judge(int row, FriendResult result, bool ticked) {
        state_.friendRows().setResult(row, result);
        state_.friendRows().setTicked(row, ticked);
    }
    Text result(int row) { return resultWord(state_.friendRows().result(row)); }

    test::TempDir dir_;
    ProgramState state_;
};

TEST_F(BrokenOffRunTest, JudgedFriendsAreFoundAgainUnderTheirNewNames) {
    const Text zombieRemark = fromUtf8("A0000Tarsel检测僵尸0001");
    showFriends({person("@a", "阿明"), person("@b", "小红"), person("@c", "张三", "A0000Tarsel检测僵尸0001"),
                 person("@d", "李四"), person("@e", "王五"), person("@f", "同名"), person("@g", "同名"),
                 person("@h", "在途"), person("@i", "老友", "A0000Tarsel检测僵尸0001")});
    judge(0, FriendResult::fan, false);     // judged a fan
    judge(1, {}, false);                    // left out by the user
    judge(2, FriendResult::zombie, true);   // a zombie, given its remark while sending
    judge(3, FriendResult::zombie, true);   // a zombie not yet remarked
    judge(5, FriendResult::fan, false);     // a fan whose key another friend shares
    judge(7, FriendResult::fan, true);      // its text went out, the run broke off before its judgement
    judge(8, FriendResult::fan, false);     // a fan with the zombie remark of an earlier run, given again in this one
    const BrokenOffRun run = BrokenOffRun::capture(state_, {});

    // The next session: new UserNames, another order, the zombie's remark as the service keeps it.
    showFriends({person("@8", "在途"), person("@7", "同名"), person("@6", "同名"), person("@5", "王五"),
                 person("@4", "李四"), person("@3", "张三改名", "A0000Tarsel检测僵尸0001"), person("@2", "小红"),
                 person("@1", "阿明"), person("@9", "老友", "A0000Tarsel检测僵尸0001")});
    EXPECT_EQ(run.restoreInto(state_).judged, 5);
    EXPECT_EQ(run.judgedCount(), 5);
    EXPECT_EQ(run.friendCount(), 8);

    struct Expect {
        int row;
        FriendResult result;
        bool ticked;
    };
    const Expect expected[] = {
        {0, {}, true},                     // in flight: sent again
        {1, FriendResult::fan, false},     // of two look-alikes one was judged: the first takes its outcome
        {2, {}, true},                     // the other is sent
        {3, {}, true},                     // never reached: sent
        {4, FriendResult::zombie, true},   // by its key
        {5, FriendResult::zombie, true},   // by the remark Velmo gave, although its nickname changed
        {6, {}, false},                    // still left out
        {7, FriendResult::fan, false},
        {8, FriendResult::fan, false},     // by its key, not by the remark it shares with the zombie
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(state_.friendRows().result(e.row), e.result) << e.row;
        EXPECT_EQ(state_.friendRows().ticked(e.row), e.ticked) << e.row;
    }
    EXPECT_EQ(state_.contacts().zombieMarks(), (std::vector<bool>{false, false, false, false, true, true, false, false, false}));
}

// From the journal after a kill: a zombie is found by any zombie remark the run gave it, even one the end of the
// run then gave another zombie, or the one before its newest (the kill came before the service took the newest);
// a friend whose text the service took is waited for, not texted again.
TEST_F(BrokenOffRunTest, AKilledRunsZombiesStayZombiesWhateverRemarkTheyHold) {
    const auto remark = [](int n) { return zombieRemarkName(n); };
    const auto journaled = [](const char* nick, FriendOutcome outcome, Text given = {}, Text before = {}) {
        return JournaledFriend{.key = {fromUtf8(nick), {}, fromUtf8("女"), fromUtf8("广东")},
                               .outcome = outcome,
                               .remarkGiven = std::move(given),
                               .remarkGivenBefore = std::move(before)};
    };
    const BrokenOffRun run = BrokenOffRun::fromJournal({
        journaled("甲", FriendOutcome::zombie, remark(0), remark(2)),  // numbered 2 while sending, 0 at the end
        journaled("乙", FriendOutcome::zombie, remark(1), remark(0)),  // 0 while sending, 1 at the end
        journaled("丙", FriendOutcome::waiting),
        journaled("丁", FriendOutcome::sent),                         // in flight
        journaled("戊", FriendOutcome::pending),
    });
    EXPECT_EQ(run.judgedCount(), 3);
    EXPECT_EQ(run.friendCount(), 5);
    // The next session: 甲 still holds its sending-phase remark, 乙 its sending-phase one, which 甲 got later.
    showFriends({person("@1", "甲", "A0000Tarsel检测僵尸0002"), person("@2", "乙", "A0000Tarsel检测僵尸0000"),
                 person("@3", "丙"), person("@4", "丁"), person("@5", "戊")});
    const BrokenOffRun::Restored restored = run.restoreInto(state_);
    EXPECT_EQ(restored.judged, 2);
    EXPECT_EQ(restored.awaitedRows, std::vector<int>{2});
    const std::vector<std::pair<std::string, bool>> expected = {
        {"僵尸", true}, {"僵尸", true}, {"粉丝", false}, {"", true}, {"", true}};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(toUtf8(result(row)), expected[row].first) << row;
        EXPECT_EQ(state_.friendRows().ticked(row), expected[row].second) << row;
    }
}

// Two look-alikes, one of them a zombie that the run gave its remark: after a new login the zombie is known by
// that remark, and its look-alike, listed first now, must not take the zombie's outcome as well.
TEST_F(BrokenOffRunTest, ALookAlikeOfAZombieKnownByItsRemarkKeepsItsOwnOutcome) {
    const auto journaled = [](FriendOutcome outcome, Text given = {}) {
        return JournaledFriend{.key = {fromUtf8("A-美食客"), {}, fromUtf8("女"), fromUtf8("广东")},
                               .outcome = outcome,
                               .remarkGiven = std::move(given)};
    };
    const BrokenOffRun run = BrokenOffRun::fromJournal({journaled(FriendOutcome::zombie, zombieRemarkName(1)),
                                                        journaled(FriendOutcome::fan)});
    showFriends({person("@1", "A-美食客"), person("@2", "A-美食客", "A0000Tarsel检测僵尸0001")});
    EXPECT_EQ(run.restoreInto(state_).judged, 2);
    EXPECT_EQ(toUtf8(result(0)), "粉丝");
    EXPECT_FALSE(state_.friendRows().ticked(0));
    EXPECT_EQ(toUtf8(result(1)), "僵尸");
    EXPECT_EQ(state_.contacts().zombieMarks(), (std::vector<bool>{false, true}));
}

TEST(FailurePause, DoublesAfterTheSecondRefusalAsTooFrequentUpToAnHour) {
    struct Case {
        int base;
        FailureKind kind;
        int refusals;
        int seconds;
    };
    const Case cases[] = {
        {180, FailureKind::other, 5, 180},         // other failures keep the pause
        {180, FailureKind::tooFrequent, 1, 180},   // the first refusal too
        {180, FailureKind::tooFrequent, 2, 360},
        {180, FailureKind::tooFrequent, 3, 720},
        {180, FailureKind::tooFrequent, 6, 3600},  // 5760 capped
        {180, FailureKind::tooFrequent, 1000, 3600},
        {5000, FailureKind::tooFrequent, 3, 5000},  // a longer pause of the user's own stays
        {0, FailureKind::tooFrequent, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failurePauseSeconds(c.base, c.kind, c.refusals), c.seconds) << c.base << " " << c.refusals;
    }
    EXPECT_EQ(failureKindOf(1205), FailureKind::tooFrequent);
    EXPECT_EQ(failureKindOf(1), FailureKind::other);
}

// The service refusing texts even at the longest pause: the third refusal in a row there gives way to the
// cool-down, counted down in the status bar; a text the service took starts the count again.
TEST(CoolDown, FollowsTheThirdRefusalInARowAtTheLongestPause) {
    test::TempDir dir;
    ProgramState state(RunSettings{.runDir = dir.path()});
    state.updateScreeningOptions([](ScreeningOptions& options) {
        options.failurePause = "3600";
        options.limits.coolDownMinutes = 2;
    });
    test::RecordingView view;
    setTimeScale(0.00001);
    RunState run;
    const ScreeningContext context{state, view, run, {}};
    const auto coolDownsStarted = [&view] {
        const std::vector<Text> said = view.statusHistory(StatusPart::message);
        return std::ranges::count(said, coolDownText(2));
    };
    EXPECT_TRUE(failureCountdown(context, FailureKind::tooFrequent));
    EXPECT_TRUE(failureCountdown(context, FailureKind::tooFrequent));
    run.noteTextTaken();
    EXPECT_TRUE(failureCountdown(context, FailureKind::tooFrequent));
    EXPECT_TRUE(failureCountdown(context, FailureKind::tooFrequent));
    EXPECT_EQ(coolDownsStarted(), 0);
    EXPECT_TRUE(failureCountdown(context, FailureKind::tooFrequent));
    EXPECT_EQ(coolDownsStarted(), 1);
    const std::vector<Text> said = view.statusHistory(StatusPart::message);
    EXPECT_EQ(toUtf8(coolDownText(2)), "服务连续多次以“发送过于频繁”拒收，暂停2分钟冷却后自动继续");
    EXPECT_NE(std::ranges::find(said, fromUtf8("服务多次拒收，冷却中，倒计时:2:00")), said.end());
    EXPECT_EQ(toUtf8(said.back()), "服务多次拒收，冷却中，倒计时:0:01");
    // Other failures never lead to it.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(failureCountdown(context, FailureKind::other));
    EXPECT_EQ(coolDownsStarted(), 1);
    setTimeScale(1.0);
}

}  // namespace
}  // namespace velmo
