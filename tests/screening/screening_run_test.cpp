// The screening road against the simulated service over HTTPS on loopback:
// the run, stopping and pausing it, failed sends, and the remark operations.

#include <gtest/gtest.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "contacts/exports.h"
#include "screening/mass_messages.h"
#include "screening/remark_names.h"
#include "text/json_reader.h"
#include "screening/remark_operations.h"
#include "screening/remark_readback.h"
#include "screening/screening_context.h"
#include "screening/text_sender.h"
#include "support/prompt_bound.h"
#include "support/screening_fixture.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// The send request's path: failNext and replaceRequest key on it to fail or replace sends, and the
// requests counted by fixture_.sends() go to it.
constexpr const char* kSendPath = "/cgi-bin/mmwebwx-bin/webwxsendmsg";
// The remark request's path, failed or replaced by the remark tests; a run's remarks, a remark-all
// run and deleting zombie remarks all go through it.
constexpr const char* kRemarkPath = "/cgi-bin/mmwebwx-bin/webwxoplog";

// The notices come a little after the text, as the service's do.
SimServiceOptions roadOptions() {
    // Starts from the fixture's auto-confirming options and only sets the notice delay, so every
    // road but the slow, late and English ones sees notices 50 ms after each text.
    SimServiceOptions options = test::autoConfirmOptions();
    options.noticeDelay = 50ms;
    return options;
}

// Same as roadOptions but with another notice delay: SlowNoticeRoad passes 1500 ms, so every text
// is out before any notice, and LateNoticeRoad passes 40 ms.
SimServiceOptions noticesAfter(std::chrono::milliseconds delay) {
    SimServiceOptions options = roadOptions();
    options.noticeDelay = delay;
    return options;
}

// Each test gets a scenario of 20 friends; the assertions below expect five of them to be zombies,
// three deleted and two blocked, and every row ticked after login.
class ScreeningRoad : public ::testing::Test {
protected:
    explicit ScreeningRoad(SimServiceOptions options = roadOptions())
        : fixture_(test::screeningScenario(20, 3, 2), std::move(options)) {
        // Waits are a hundredth: an interval of 200 ms leaves the notices time to come in.
        fixture_.setOptions("20000", "3");
        // With '|' splitting a line into pieces and the two lines taken in turn, even rows get
        // "你好" then "在吗" and odd rows one piece "周末好\n一起吃饭", as the expected texts in the first
        // test show.
        fixture_.writeMassMessages("你好|在吗\r\n周末好\\一起吃饭");
    }
    // Logging in loads the friend list; LockedJournalRoad overrides this to lock the journal
    // first, and ContactsOfARun logs in inside its tests.
    void SetUp() override { ASSERT_TRUE(fixture_.logIn()); }

    // The expected zombies come from the scenario rather than the program: every person whose
    // friendship is not mutual, whether deleted or blocked.
    std::set<std::string> zombieNames() {
        std::set<std::string> names;
        for (const SimContact& contact : fixture_.service().scenario().contacts) {
            if (contact.kind == SimContactKind::person && contact.friendship != SimFriendship::mutual) {
                names.insert(contact.userName);
            }
        }
        return names;
    }
    // Answers the n-th request of `path` (from 1) with `response` instead of the service.
    void replaceRequest(const std::string& path, int n, SimResponse response) {
        // The counter lives in a shared atomic because the lambda is copied by value and may run
        // on the fixture's serving thread; a fresh counter per call restarts the count at 1.
        auto seen = std::make_shared<std::atomic<int>>(0);
        // Returning nullopt lets the simulated service answer as usual; only the n-th matching
        // request gets the canned response, and later ones pass through again.
        fixture_.login().answerWith([=](const SimRequest& request) -> std::optional<SimResponse> {
            // The increment sits behind the path check, so other requests never move the count:
            // with n = 5 only the fifth request to path is replaced.
            if (request.path == path && ++*seen == n) return response;
            return std::nullopt;
        });
    }
    // Only the message part of the status bar is read; the tests compare it whole or by its start.
    std::string status() { return toUtf8(fixture_.view().status(StatusPart::message)); }
    // The first number the end of a run gives: after the highest zombie remark a friend who is no zombie holds.
    int firstZombieNumber() {
        const auto zombies = zombieNames();
        int first = 0;
        for (const SimContact& contact : fixture_.service().scenario().contacts) {
            if (contact.kind != SimContactKind::person || zombies.contains(contact.userName)) continue;
            if (isZombieRemark(fromUtf8(contact.remarkName))) {
                first = std::max(first, zombieNumberOf(fromUtf8(contact.remarkName)) + 1);
            }
        }
        return first;
    }
    // Whether the status bar has said that during the run.
    bool said(const std::string& text) {
        // Looks through every message the status bar has shown, so a progress line that a later
        // message replaced, such as "备注僵尸进计:5/5", can still be checked.
        for (const Text& shown : fixture_.view().statusHistory(StatusPart::message)) {
            if (toUtf8(shown) == text) return true;
        }
        return false;
    }
    // The zombie list, its count, the exported 僵尸列表.txt and the service's remarks
    // agree: one row per zombie, with the remark the service holds and whether
    // the friend deleted or blocked the user.
    void expectOneZombieRowPerZombie() {
        // The last notices come through the sync loop, which a sanitizer build may bring after the run's end.
        ASSERT_TRUE(eventually([this] { return fixture_.service().pendingMessageCount() == 0; }));
        // The same five zombies must appear whether the list was built in one run or again by a
        // second run in the session, which is what catches a duplicated row.
        ListTable& zombieRows = fixture_.state().zombieRows();
        EXPECT_EQ(zombieRows.rowCount(), 5);
        EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::标签_僵尸粉数量)), "僵尸粉数量：5（删除3，拉黑2）");
        // Column 0 numbers the rows from 1 and column 1 holds the nickname; the map lets each
        // scenario zombie be found by nickname below.
        std::map<std::string, int> rowOfNickName;
        for (int row = 0; row < zombieRows.rowCount(); ++row) {
            EXPECT_EQ(toUtf8(zombieRows.cell(row, 0)), std::to_string(row + 1));
            rowOfNickName[toUtf8(zombieRows.cell(row, 1))] = row;
        }
        // The export writes 僵尸列表.txt into the login's run directory; five newline characters mean
        // one line per zombie.
        exportZombies(fixture_.state(), fixture_.view());
        const std::string exported = toUtf8(readFileBytes(fixture_.login().runDir() / "僵尸列表.txt"));
        EXPECT_EQ(std::ranges::count(exported, '\n'), 5) << exported;
        for (const SimContact& contact : fixture_.service().scenario().contacts) {
            if (contact.kind != SimContactKind::person || contact.friendship == SimFriendship::mutual) continue;
            // The scenario knows user names, the zombie list nicknames: the nickname is read from
            // the friend list row that holds the contact's user name.
            const auto found = rowOfNickName.find(toUtf8(fixture_.state().contacts().friendAt(
                static_cast<std::size_t>(fixture_.rowOf(contact.userName)))->nickName));
            ASSERT_NE(found, rowOfNickName.end()) << contact.userName;
            // Column 2 must hold the remark the service now stores and column 3 whether the friend
            // deleted or blocked the user.
            EXPECT_EQ(toUtf8(zombieRows.cell(found->second, 2)), contact.remarkName) << contact.userName;
            EXPECT_EQ(toUtf8(zombieRows.cell(found->second, 3)),
                      contact.friendship == SimFriendship::deletedUser ? "删除" : "拉黑");
            // The exported line carries the remark after a tab, so each zombie's remark must
            // appear preceded by one.
            EXPECT_NE(exported.find("\t" + contact.remarkName), std::string::npos) << contact.remarkName;
        }
    }
    // A context over the fixture's state and view, with its third member default-constructed, for
    // the tests that call readBackRemarks and setRemarkName directly instead of through a run.
    ScreeningContext guiContext() { return {fixture_.state(), fixture_.view(), {}}; }

    test::ScreeningFixture fixture_;
};

TEST_F(ScreeningRoad, FindsTheZombiesAndRemarksThemInListOrder) {
    // All 20 friends start ticked; after the run a zombie stays ticked and a fan is unticked.
    ListTable& rows = fixture_.state().friendRows();
    ASSERT_EQ(rows.rowCount(), 20);
    ASSERT_EQ(rows.tickedCount(), 20);
    ASSERT_TRUE(fixture_.runToTheEnd());

    const auto zombies = zombieNames();
    // Zombie remarks are numbered in list order from the first free number, so the k-th zombie
    // down the list gets firstNumber + k - 1.
    const int firstNumber = firstZombieNumber();
    int zombieNumber = firstNumber;
    int notices = 0;  // one for every message that reached a zombie
    std::vector<std::pair<std::string, std::string>> expectedTexts;
    for (int row = 0; row < 20; ++row) {
        const std::string userName = fixture_.userNameOf(row);
        const bool zombie = zombies.contains(userName);
        EXPECT_EQ(toUtf8(fixture_.resultOf(row)), zombie ? "僵尸" : "粉丝") << row;
        EXPECT_EQ(rows.ticked(row), zombie) << row;
        if (zombie) {
            const Text remark = zombieRemarkName(zombieNumber++);
            EXPECT_EQ(fixture_.service().remarkOf(userName), toUtf8(remark));
            EXPECT_EQ(fixture_.state().contacts().friendAt(static_cast<std::size_t>(row))->remarkName, remark);
            EXPECT_EQ(rows.cell(row, 3), remark);
            // Each message piece that reaches a zombie brings one notice: an even row's two pieces
            // give 2, an odd row's one piece gives 1.
            notices += row % 2 == 0 ? 2 : 1;
        }
        // The expected texts follow the mass-message lines in turn: "你好" and "在吗" for even rows,
        // the joined line for odd rows, with the file's backslash turned into a newline.
        if (row % 2 == 0) {
            expectedTexts.emplace_back(userName, "你好");
            expectedTexts.emplace_back(userName, "在吗");
        } else {
            expectedTexts.emplace_back(userName, "周末好\n一起吃饭");
        }
    }
    EXPECT_EQ(zombieNumber - firstNumber, 5);
    // With five zombies each bringing at least one notice, more than 5 notices means some zombie
    // sat in an even row and got both pieces.
    EXPECT_GT(notices, 5) << "no zombie got a text of two messages";
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_开始群发)), "开始");
    EXPECT_TRUE(said("备注僵尸进计:5/5"));
    // The run's end says what it found, and stays.
    EXPECT_EQ(status(), "检测完成：共20人，删除3人，拉黑2人，已备注5人");
    expectOneZombieRowPerZombie();

    std::vector<std::pair<std::string, std::string>> sent;
    for (const SimSentText& text : fixture_.service().sentTexts()) sent.emplace_back(text.toUserName, text.content);
    // The service must have received every piece, in list order and in piece order, with nothing
    // repeated.
    EXPECT_EQ(sent, expectedTexts);

    // A second run in the session finds the same friends again: nobody is listed twice.
    fixture_.state().friendRows().setAllTicked(true);
    ASSERT_TRUE(fixture_.runToTheEnd());
    expectOneZombieRowPerZombie();
}

// A friend's fate changes between two finished runs: the second says who is new and who came back, and the
// friend sheet carries the notice, its time, the day the friend was first found and the change.
TEST_F(ScreeningRoad, ASecondRunSaysWhoIsNewAndWhoCameBack) {
    // The first run fixes the baseline the second compares against: the first zombie in list order
    // comes back and the last fan in list order becomes a zombie.
    ASSERT_TRUE(fixture_.runToTheEnd());
    const auto zombies = zombieNames();
    std::string cameBack;
    std::string newZombie;
    for (int row = 0; row < 20; ++row) {
        const std::string userName = fixture_.userNameOf(row);
        if (zombies.contains(userName) && cameBack.empty()) cameBack = userName;
        if (!zombies.contains(userName)) newZombie = userName;
    }
    fixture_.service().setFriendship(cameBack, SimFriendship::mutual);
    fixture_.service().setFriendship(newZombie, SimFriendship::deletedUser);
    fixture_.state().friendRows().setAllTicked(true);
    ASSERT_TRUE(fixture_.runToTheEnd());
    // Only the second finished run adds the change counts to its closing status: one new zombie
    // and one friend who came back.
    EXPECT_TRUE(status().ends_with("；新增1人，恢复1人")) << status();
    // The friend again is no longer listed nor counted; the new zombie is.
    EXPECT_FALSE(fixture_.state().zombieList().contains(cameBack));
    EXPECT_TRUE(fixture_.state().zombieList().contains(newZombie));
    // One friend left the list and one joined, so the list and its counts stay at five.
    EXPECT_EQ(fixture_.state().zombieRows().rowCount(), 5);
    const ZombieCounts counts = fixture_.state().zombieList().counts();
    EXPECT_EQ(counts.deleted + counts.blocked, 5);

    exportFriendSheet(fixture_.state(), fixture_.view());
    const std::string sheet(readFileBytes(fixture_.login().runDir() / "好友列表.csv"));
    // The friend sheet has a notice column, its time, the day the friend was first found and the
    // change since the last run.
    EXPECT_NE(sheet.find(",结果,类型,提示内容,提示时间,首次发现,变化\r\n"), std::string::npos);
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    std::map<std::string, std::string> rowOf;  // by nickname
    for (int row = 0; row < 20; ++row) {
        const std::string nick = toUtf8(fixture_.state().contacts().friendAt(static_cast<std::size_t>(row))->nickName);
        // Data rows start with their number from 1 after a CRLF; the substring keeps the row
        // without its line ending.
        const std::size_t at = sheet.find("\r\n" + std::to_string(row + 1) + ",");
        ASSERT_NE(at, std::string::npos);
        rowOf[fixture_.userNameOf(row)] = sheet.substr(at + 2, sheet.find("\r\n", at + 2) - at - 2);
    }
    // A friend who deleted the user carries the service's notice text in the sheet.
    EXPECT_NE(rowOf[newZombie].find("请先发送朋友验证请求"), std::string::npos) << rowOf[newZombie];
    // The notice time is written as the date followed by a space, and both runs happen today.
    EXPECT_NE(rowOf[newZombie].find("," + today + " "), std::string::npos) << rowOf[newZombie];
    EXPECT_TRUE(rowOf[newZombie].ends_with("," + today + ",新增")) << rowOf[newZombie];
    // A friend who came back has notice, notice time and first-found day empty and ends with 已恢复.
    EXPECT_TRUE(rowOf[cameBack].ends_with(",,,,已恢复")) << rowOf[cameBack];
    for (const std::string& zombie : zombies) {
        if (zombie != cameBack) {
            // The other zombies were first found today and have no change, so their rows end with
            // the date and an empty last field.
            EXPECT_TRUE(rowOf[zombie].ends_with("," + today + ",")) << rowOf[zombie];
        }
    }
}

// At the day's cap the run stops as a stop does, says so, and goes on where it stopped once more may be sent.
TEST_F(ScreeningRoad, TheDailyCapStopsTheRunAndTheNextStartGoesOn) {
    // With a cap of 8 friends a day, the run stops after rows 0 to 7, as a stop by the user would.
    fixture_.state().updateScreeningOptions([](ScreeningOptions& options) { options.limits.dailyCap = 8; });
    ASSERT_TRUE(fixture_.runToTheEnd());
    EXPECT_EQ(status(), "已达今日发送上限（8人），明天可继续");
    std::set<std::string> texted;
    for (const SimSentText& text : fixture_.service().sentTexts()) texted.insert(text.toUserName);
    EXPECT_EQ(texted.size(), 8u);
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_开始群发)), "开始");
    // Still the same day: nothing to ask, nothing sent.
    test::startRunAndWait(fixture_.program());
    EXPECT_FALSE(fixture_.program().screening().running());
    // The cap counts friends, not pieces: of rows 0 to 7 the four even ones got two pieces, so 8 +
    // 4 = 12 texts.
    EXPECT_EQ(fixture_.service().sentTexts().size(), texted.size() + 4);  // four friends got a text of two pieces

    fixture_.state().updateScreeningOptions([](ScreeningOptions& options) { options.limits.dailyCap = 500; });
    // The first choice takes up the stopped run, the second confirms the start; with the cap
    // raised the run goes on from row 8.
    fixture_.view().answerNextChoices({0, 0});  // 继续, then 开始
    ASSERT_TRUE(fixture_.runToTheEnd());
    std::map<std::string, int> texts;
    for (const SimSentText& text : fixture_.service().sentTexts()) {
        // "在吗" only follows "你好" to the same friend, so skipping it counts one text per friend; a
        // count of 2 would mean a friend texted in both runs.
        if (text.content != "在吗") ++texts[text.toUserName];
    }
    EXPECT_EQ(texts.size(), 20u);
    for (const auto& [name, count] : texts) EXPECT_EQ(count, 1) << name;
    EXPECT_TRUE(status().starts_with("检测完成：共20人")) << status();
}

TEST_F(ScreeningRoad, StopEndsTheRunWhereverItIs) {
    // Each case stops the run at another point: while a send request is in flight, between
    // friends, and during the countdown after a refused send.
    enum class Where { duringSend, duringInterval, duringCountdown };
    for (const Where where : {Where::duringSend, Where::duringInterval, Where::duringCountdown}) {
        SCOPED_TRACE(static_cast<int>(where));
        const auto sentBefore = fixture_.sends().size();
        // A 5 s delay holds the send request open, so the stop comes while it is in flight.
        if (where == Where::duringSend) fixture_.service().failNext(kSendPath, SimFailure::delay(5s));
        if (where == Where::duringCountdown) {
            // The second option, scaled by a hundredth like the interval, becomes 1000 s, and the
            // refusal starts that countdown, so it is still running when the stop comes.
            fixture_.setOptions("20000", "100000");
            fixture_.service().failNext(kSendPath, SimFailure::errorRet(1205));
        }
        // The run stopped before is offered to go on with: each case starts afresh.
        fixture_.view().answerNextChoices(where == Where::duringSend ? std::deque<int>{0} : std::deque<int>{1, 0});
        test::startRunAndWait(fixture_.program());
        // Each condition shows the run has reached its point: a send went out, row 0 has been
        // judged a fan, or the countdown shows in the status bar.
        ASSERT_TRUE(eventually([&] {
            switch (where) {
                case Where::duringSend: return fixture_.sends().size() > sentBefore;
                case Where::duringInterval: return toUtf8(fixture_.resultOf(0)) == "粉丝";
                case Where::duringCountdown: return status().starts_with("正在等待重新开始,倒计时:");
            }
            return false;
        }));
        const Text cell = fixture_.resultOf(0);
        const auto stoppedAt = std::chrono::steady_clock::now();
        fixture_.program().screening().toggleRun();
        // A text under way is given its moment to finish; a reply held longer is not waited for.
        const auto bound = test::promptly(500ms) + (where == Where::duringSend ? kSendFinishAfterStop : 0ms);
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, bound);
        EXPECT_FALSE(fixture_.program().screening().running());
        const auto sentAtStop = fixture_.sends().size();
        // After 300 ms, more than one 200 ms interval, no send may have followed and row 0's
        // result and tick must be as they were at the stop.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(fixture_.sends().size(), sentAtStop);
        EXPECT_EQ(fixture_.resultOf(0), cell);
        EXPECT_TRUE(fixture_.state().friendRows().ticked(0));
        EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_开始群发)), "开始");
        // Restores the normal interval and countdown for the next case and the fixture's later
        // use.
        fixture_.setOptions("20000", "3");
    }
}

// 停止 pressed while a text is going out: the service takes it, so going on must not text that friend again.
TEST_F(ScreeningRoad, AStopWhileATextGoesOutLetsItFinishAndItsFriendIsNotTextedAgain) {
    // The 300 ms delay keeps the first piece of row 0's text in flight when the stop arrives.
    fixture_.service().failNext(kSendPath, SimFailure::delay(300ms));
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([&] { return fixture_.sends().size() == 1; }));
    fixture_.program().screening().toggleRun();
    fixture_.view().answerNextChoices({0, 0});  // 继续, then 开始
    ASSERT_TRUE(fixture_.runToTheEnd());
    std::map<std::string, int> textsPerFriend;
    for (const SimSentText& text : fixture_.service().sentTexts()) ++textsPerFriend[text.toUserName];
    EXPECT_EQ(textsPerFriend.size(), 20u);
    // Row 0's text has two pieces; the stop comes during the first, which the service still takes,
    // and going on skips that friend, so only one piece ever reaches it.
    EXPECT_EQ(textsPerFriend[fixture_.userNameOf(0)], 1) << "the friend in flight at the stop was texted again";
    EXPECT_EQ(status(), "检测完成：共20人，删除3人，拉黑2人，已备注5人");
}

TEST_F(ScreeningRoad, PauseHoldsBeforeTheNextFriend) {
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([&] { return fixture_.sends().size() == 1; }));
    // The pause takes effect between friends, not between pieces, and the button caption shows it
    // at once.
    fixture_.program().screening().togglePause();
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_暂停群发)), "继续");
    // The friend under way is finished: both pieces and its interval.
    ASSERT_TRUE(eventually([&] { return toUtf8(fixture_.resultOf(0)) == "粉丝" || toUtf8(fixture_.resultOf(0)) == "僵尸"; }));
    std::this_thread::sleep_for(400ms);
    // Row 0's two pieces are the only sends; after 400 ms, two intervals, row 1 has still not been
    // started.
    EXPECT_EQ(fixture_.sends().size(), 2u);
    EXPECT_EQ(fixture_.resultOf(1), "");
    fixture_.program().screening().togglePause();
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_暂停群发)), "暂停");
    ASSERT_TRUE(eventually([&] { return !fixture_.program().screening().running(); }));
    // Once unpaused the run goes through the remaining friends and finds all five zombies.
    EXPECT_EQ(fixture_.state().friendRows().countCells(ProgramState::kResultColumn, fromUtf8("僵尸")), 5);
}

TEST_F(ScreeningRoad, NoFriendIsStartedWhileTheUserDecidesWhetherToStop) {
    // An interval of 50 ms keeps friends coming fast, so any send made while the box is open would
    // show within the 600 ms window.
    fixture_.setOptions("5000", "3");
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([&] { return fixture_.sends().size() >= 2; }));
    std::size_t sendsWhenAsked = 0;
    std::size_t sendsWhenDecided = 0;
    // Runs while the question box is open: the first 400 ms let the friend in flight finish, and
    // the count must not rise over the next 600 ms.
    fixture_.view().whileAsking([&] {
        // The friend in flight may still finish its two pieces.
        std::this_thread::sleep_for(400ms);
        sendsWhenAsked = fixture_.sends().size();
        std::this_thread::sleep_for(600ms);
        sendsWhenDecided = fixture_.sends().size();
    });
    fixture_.view().answerNextChoices({1});  // 取消: the run goes on
    // Choice 1 is 取消, so the user refuses to lose the run to a logout and agreesToLose returns
    // false.
    EXPECT_FALSE(fixture_.program().agreesToLose(Program::Loss::logOut));
    fixture_.view().whileAsking(nullptr);
    EXPECT_EQ(sendsWhenDecided, sendsWhenAsked) << "a friend was texted while the box was open";
    // Once the box is closed the run resumes and sends again.
    EXPECT_TRUE(eventually([&] { return fixture_.sends().size() > sendsWhenDecided; })) << "the run did not go on";
    ASSERT_TRUE(eventually([&] { return !fixture_.program().screening().running(); }));
}

// A run ended by the user (停止 or 退出) is offered to go on with, and going on texts nobody twice.
TEST_F(ScreeningRoad, ARunTheUserEndedGoesOnWithoutASecondText) {
    enum class End { stop, logOut };
    for (const End end : {End::stop, End::logOut}) {
        SCOPED_TRACE(static_cast<int>(end));
        const std::size_t textsBefore = fixture_.service().sentTexts().size();
        test::startRunAndWait(fixture_.program());
        // At least eight texts make sure part of the list is done before the run is ended by a
        // stop or a logout.
        ASSERT_TRUE(eventually([&] { return fixture_.service().sentTexts().size() >= textsBefore + 8; }));
        if (end == End::stop) {
            fixture_.program().screening().toggleRun();
        } else {
            fixture_.program().logOut();
            ASSERT_TRUE(fixture_.logIn());
            // After logging in again the program says the last run was unfinished and how far it
            // had come.
            EXPECT_TRUE(eventually([&] { return status().starts_with("上次的检测没有完成（上次检测已完成"); })) << status();
        }
        fixture_.view().answerNextChoices({0, 0});  // 继续, then 开始
        ASSERT_TRUE(fixture_.runToTheEnd());
        const std::vector<Text> questions = fixture_.view().questions();
        // The start question offers to take up the unfinished run, saying how many of the 20 were
        // done.
        const auto offer = std::ranges::find_if(questions, [](const Text& q) {
            return toUtf8(q).starts_with("继续上次未完成的检测？\n上次检测已完成");
        });
        ASSERT_NE(offer, questions.end());
        EXPECT_TRUE(toUtf8(*offer).ends_with("/20人")) << toUtf8(*offer);
        // Counting only texts from this iteration, and skipping "在吗", gives one entry per friend
        // texted.
        std::map<std::string, int> texted;  // a friend's texts of this run, pieces counted once
        const auto sent = fixture_.service().sentTexts();
        for (std::size_t i = textsBefore; i < sent.size(); ++i) {
            if (sent[i].content != "在吗") ++texted[sent[i].toUserName];
        }
        EXPECT_EQ(texted.size(), 20u);
        int twice = 0;
        for (const auto& [name, count] : texted) twice += count > 1 ? 1 : 0;
        // A logout can cut off a friend whose text was in flight, so that friend alone may be
        // texted a second time.
        EXPECT_LE(twice, 1) << "only the friend in flight may get its text again";
        expectOneZombieRowPerZombie();
        // Ticks every friend again so the next iteration's run covers all 20.
        fixture_.state().friendRows().setAllTicked(true);
    }
    const std::vector<Text> offerButtons{fromUtf8("继续"), fromUtf8("重新开始"), fromUtf8("取消")};
    // The offer with 继续, 重新开始 and 取消 must have been shown exactly twice, once for each way of
    // ending the run.
    EXPECT_EQ(std::ranges::count(fixture_.view().choiceButtons(), offerButtons), 2);
}

// A journal another program holds cannot say which friends were judged before: the run asks, never starts afresh
// unasked; once the journal is free again, the next start reads it.
class LockedJournalRoad : public ScreeningRoad {
protected:
    // Skips the login, so the test can lock the journal before the program first reads it.
    void SetUp() override {}  // the journal is locked before the login first reads it
};

TEST_F(LockedJournalRoad, AJournalThatCannotBeReadIsSaidBeforeTheRun) {
    {
        // A second connection under its own name opens the same velmo.db in the run directory.
        auto holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(QString::fromStdString((fixture_.login().runDir() / "velmo.db").string()));
        ASSERT_TRUE(holder.open());
        // Exclusive locking mode plus an exclusive transaction keep SQLite's lock held, so the
        // program cannot read the journal while this connection lives.
        ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(fixture_.logIn());
        // Choice 2 is 取消 among 重试, 不用检测记录开始 and 取消, so the run does not start and nothing is sent.
        fixture_.view().answerNextChoices({2});  // 取消
        test::startRunAndWait(fixture_.program());
        EXPECT_FALSE(fixture_.program().screening().running());
        EXPECT_TRUE(fixture_.sends().empty());
        ASSERT_FALSE(fixture_.view().questions().empty());
        EXPECT_TRUE(toUtf8(fixture_.view().questions().back()).starts_with("检测记录 velmo.db 现在无法读取"));
        EXPECT_EQ(fixture_.view().choiceButtons().back(),
                  (std::vector<Text>{fromUtf8("重试"), fromUtf8("不用检测记录开始"), fromUtf8("取消")}));
        // Rolling back and closing release the lock; the block ends so no copy of the connection
        // is alive when it is removed.
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    // Qt removes a named connection only once no QSqlDatabase object still refers to it, which is
    // why this follows the block.
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    const std::size_t asked = fixture_.view().questions().size();
    ASSERT_TRUE(fixture_.runToTheEnd());
    // With the journal free, the only new question is the start confirmation; nothing asks about
    // the journal again.
    EXPECT_EQ(fixture_.view().questions().size(), asked + 1) << "only the start was asked";
    EXPECT_EQ(status(), "检测完成：共20人，删除3人，拉黑2人，已备注5人") << "the results were kept";
}

TEST_F(ScreeningRoad, AFailedSendIsSentAgainFromItsFirstPieceAfterTheCountdown) {
    // Each case names a way a send can fail and the response that replaces the request.
    struct Case {
        const char* what;
        SimResponse response;
    };
    // Ret 1205 is the refusal code the send-limit tests also use; the other two cases drop the
    // connection or answer an empty body.
    SimResponse refused = simJsonResponse(simJsonErrorReply(kSendPath, 1205));
    SimResponse dropped;
    dropped.fault = Fault::closeWithoutReply;
    for (const auto& c : {Case{"Ret 1205", refused}, Case{"dropped connection", dropped},
                          Case{"empty reply", simTextResponse(200, "")}}) {
        SCOPED_TRACE(c.what);
        // Rewriting the file gives every friend the same two pieces, so the request count can be
        // worked out exactly.
        fixture_.writeMassMessages("你好|在吗");
        const auto textsBefore = fixture_.service().sentTexts().size();
        const auto requestsBefore = fixture_.sends().size();
        fixture_.state().friendRows().setAllTicked(true);
        // Each friend takes two send requests, so requests 1-2 are row 0, 3-4 row 1, and 5 is row
        // 2's first piece.
        replaceRequest(kSendPath, 5, c.response);  // the third friend's first piece
        ASSERT_TRUE(fixture_.runToTheEnd());

        const auto texts = fixture_.service().sentTexts();
        // Every friend still receives both pieces once: 20 × 2 = 40 texts.
        ASSERT_EQ(texts.size() - textsBefore, 40u);
        for (std::size_t i = textsBefore; i < texts.size(); i += 2) {
            EXPECT_EQ(texts[i].content, "你好");
            EXPECT_EQ(texts[i + 1].content, "在吗");
            EXPECT_EQ(texts[i].toUserName, texts[i + 1].toUserName);
        }
        // The 40 delivered pieces plus the one replaced request make 41 send requests; the resend
        // starts again from the first piece.
        EXPECT_EQ(fixture_.sends().size() - requestsBefore, 41u);
        // The last notices come through the sync loop, which a sanitizer build may bring after the run's end.
        EXPECT_TRUE(eventually([this] { return fixture_.state().friendRows().tickedCount() == 5; }))
            << fixture_.state().friendRows().tickedCount();
        EXPECT_EQ(fixture_.state().zombieRows().rowCount(), 5) << "a resent text listed its zombie again";
        // Removes the override so the next case's replacement counts from a clean handler.
        fixture_.login().answerWith(nullptr);
    }
}

TEST_F(ScreeningRoad, ARemarkTheServiceDidNotKeepIsShownAsItHoldsAndCountedAsFailed) {
    // With remarks held back until the end of the run, the first remark request is one of the
    // end-of-run remarks.
    fixture_.state().updateScreeningOptions([](ScreeningOptions& o) { o.remarkWhileSending = false; });
    const SimScenario before = fixture_.service().scenario();
    // The first end-of-run remark is answered Ret 0 and never takes.
    fixture_.service().failNext(kRemarkPath, SimFailure::keptNothing());
    ASSERT_TRUE(fixture_.runToTheEnd());

    // The progress and the closing status both count the remark that did not take as failed.
    EXPECT_TRUE(said("备注僵尸进计:4/5，1个备注未生效"));
    EXPECT_EQ(status(), "检测完成：共20人，删除3人，拉黑2人，已备注4人，1个备注未生效");
    int notKept = 0;
    ListTable& zombieRows = fixture_.state().zombieRows();
    for (const auto& name : zombieNames()) {
        const std::string held = *fixture_.service().remarkOf(name);
        const int row = fixture_.rowOf(name);
        // The friend list and the zombie list must show the remark the service holds, not the one
        // that was asked for.
        EXPECT_EQ(toUtf8(fixture_.state().friendRows().cell(row, 3)), held) << name;
        const Text nickName = fixture_.state().contacts().friendAt(static_cast<std::size_t>(row))->nickName;
        for (int z = 0; z < zombieRows.rowCount(); ++z) {
            if (zombieRows.cell(z, 1) == nickName) {
                EXPECT_EQ(toUtf8(zombieRows.cell(z, 2)), held) << name;
            }
        }
        // A remark that does not carry the run's zombie prefix is the one the service did not
        // keep, and it must be the remark the scenario gave.
        if (!held.starts_with("A0000Tarsel")) {
            ++notKept;
            EXPECT_EQ(held, before.find(name)->remarkName) << "the service kept nothing";
        }
    }
    EXPECT_EQ(notKept, 1);
    const auto readBacks = fixture_.login().sent("/cgi-bin/mmwebwx-bin/webwxbatchgetcontact");
    ASSERT_FALSE(readBacks.empty());
    const auto body = JsonReader::fromUtf8(readBacks.back().body);
    // The read-back asks for all five remarked zombies in one request.
    EXPECT_EQ(body["Count"].rawUtf8(), "5");
    EXPECT_EQ(body["List"].size(), 5u);
}

TEST_F(ScreeningRoad, TheRemarksAreReadBackFiftyToARequest) {
    // Sixty remarks the service never got: the read-back takes two requests.
    std::vector<RemarkGiven> given;
    // Sixty remarks over 20 friends, three per friend, named "老友0" to "老友59"; the service holds
    // none of them.
    for (int i = 0; i < 60; ++i) given.push_back({fixture_.userNameOf(i % 20), fromUtf8("老友") + std::to_string(i)});
    const auto before = fixture_.login().sent("/cgi-bin/mmwebwx-bin/webwxbatchgetcontact").size();
    const auto notHeld = readBackRemarks(guiContext(), given);
    ASSERT_TRUE(notHeld.has_value());
    EXPECT_EQ(*notHeld, 60);
    const auto requests = fixture_.login().sent("/cgi-bin/mmwebwx-bin/webwxbatchgetcontact");
    // The read-back asks for at most 50 contacts a request: 60 becomes one request of 50 and one
    // of 10.
    ASSERT_EQ(requests.size() - before, 2u);
    EXPECT_EQ(JsonReader::fromUtf8(requests[before].body)["Count"].rawUtf8(), "50");
    EXPECT_EQ(JsonReader::fromUtf8(requests[before + 1].body)["Count"].rawUtf8(), "10");
}

TEST_F(ScreeningRoad, AFailedImmediateRemarkCountsDownAndStillListsTheZombie) {
    // Only the first remark fails; the run counts down, goes on and remarks that zombie later.
    fixture_.service().failNext(kRemarkPath, SimFailure::errorRet(1));
    ASSERT_TRUE(fixture_.runToTheEnd());
    // The friend whose remark failed is still added to the zombie list.
    EXPECT_GE(fixture_.state().zombieRows().rowCount(), 5);  // the failed remark's friend is listed too
    // The countdown after a failed remark must not leave the run marked as paused.
    EXPECT_FALSE(fixture_.state().screeningPaused());
    for (const auto& name : zombieNames()) {
        EXPECT_TRUE(fixture_.service().remarkOf(name)->starts_with("A0000Tarsel")) << name;
    }
}

TEST_F(ScreeningRoad, ARunWithNothingToSendDoesNotStartAndSaysWhy) {
    ListTable& rows = fixture_.state().friendRows();
    // Row 0 carries a result and row 1 is unticked, so each case can check that a refused start
    // changes neither ticks nor results.
    rows.setCell(0, ProgramState::kResultColumn, fromUtf8("僵尸"));
    rows.setTicked(1, false);
    const auto ticks = rows.ticks();
    const auto results = rows.column(ProgramState::kResultColumn);
    // Each case gives mass-message content with no piece to send, or no file at all.
    struct Case {
        const char* what;
        std::optional<std::string> file;
    };
    for (const auto& c : {Case{"no file: the editor only shows 你好", std::nullopt}, Case{"an empty file", ""},
                          Case{"only a bar", "|"}, Case{"bars on every line", "||\r\n|\r\n"}}) {
        SCOPED_TRACE(c.what);
        if (c.file) {
            fixture_.writeMassMessages(*c.file);
        } else {
            // Without the file, loading falls back to what the editor shows, per the case's label.
            std::filesystem::remove(fixture_.login().runDir() / "群发信息.txt");
            loadMassMessages(fixture_.state());
        }
        // Clearing the message lets starts_with check this attempt's status rather than an earlier
        // one.
        fixture_.view().setStatusText(StatusPart::message, {});
        fixture_.program().screening().toggleRun();
        EXPECT_FALSE(fixture_.program().screening().running());
        EXPECT_TRUE(status().starts_with("没有可发送的内容")) << status();
        EXPECT_NE(toUtf8(fixture_.view().caption(Caption::按钮_开始群发)), "停止");
        EXPECT_EQ(rows.ticks(), ticks);
        EXPECT_EQ(rows.column(ProgramState::kResultColumn), results);
    }
    EXPECT_TRUE(fixture_.sends().empty());
    // A line with something to send is enough: the friends take the lines that have a message.
    fixture_.writeMassMessages("|\r\n你好");
    fixture_.setOptions("0", "3");
    ASSERT_TRUE(fixture_.runToTheEnd());
    for (const SimSentText& text : fixture_.service().sentTexts()) EXPECT_EQ(text.content, "你好");
    // 19 texts: every ticked friend gets "你好", and row 1, unticked, gets nothing.
    EXPECT_EQ(fixture_.service().sentTexts().size(), 19u);
}

TEST_F(ScreeningRoad, TextsGoOutAsTypedWhateverTheFilesEncoding) {
    // Each case gives the bytes of the same typed text as it would sit in the file.
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string typed = "東京|淺\\億衆乗";
    // The same text is written in the program's code page, as UTF-8 and as UTF-8 with a byte-order
    // mark; all three must send the same pieces.
    for (const auto& c : {Case{"program's code page", fromUtf8(typed)}, Case{"UTF-8", typed},
                          Case{"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + typed}}) {
        SCOPED_TRACE(c.what);
        writeTextFile(fixture_.login().runDir() / "群发信息.txt", c.bytes);
        loadMassMessages(fixture_.state());
        ListTable& rows = fixture_.state().friendRows();
        // Only row 0 is ticked, so each case sends just the two pieces of one friend.
        rows.setAllTicked(false);
        rows.setTicked(0, true);
        const auto before = fixture_.service().sentTexts().size();
        fixture_.setOptions("0", "3");
        ASSERT_TRUE(fixture_.runToTheEnd());
        const auto texts = fixture_.service().sentTexts();
        std::vector<std::string> contents;
        for (std::size_t i = before; i < texts.size(); ++i) contents.push_back(texts[i].content);
        // The '|' splits the two pieces and the backslash becomes a newline, whatever the file's
        // encoding.
        EXPECT_EQ(contents, (std::vector<std::string>{"東京", "淺\n億衆乗"}));
    }
}

TEST_F(ScreeningRoad, TheListsCannotBeReplacedWhileARunWorksOnThem) {
    const auto nameList = fixture_.login().runDir() / "名单.txt";
    // A name list with a header and one row, used to try replacing the lists during the run and
    // once it is over.
    writeTextFile(nameList, fromUtf8("编号\t微信名称\t性别\t备注名称\r\n1\t小王\t男\t老王"));
    // One case runs a screening and the other a remark-all run; the lists must be locked in both.
    struct Case {
        const char* what;
        bool remarkAll;
    };
    for (const auto& c : {Case{"screening run", false}, Case{"remark-all run", true}}) {
        SCOPED_TRACE(c.what);
        // At a hundredth, 100000 gives a second between friends, which keeps the run busy while
        // the lists are tried.
        fixture_.setOptions("100000", "3");  // a second between friends
        fixture_.state().updateScreeningOptions([&](ScreeningOptions& o) { o.remarkZombies = !c.remarkAll; });
        ListTable& rows = fixture_.state().friendRows();
        rows.setAllTicked(true);
        const auto pagesBefore = fixture_.login().sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size();
        const auto requestsBefore = fixture_.sends().size() + fixture_.remarks().size();
        test::startRunAndWait(fixture_.program());
        // A send or remark request shows the run is working on the lists before they are tried.
        ASSERT_TRUE(eventually([&] { return fixture_.sends().size() + fixture_.remarks().size() > requestsBefore; }));
        // Row 5 has not been reached; the user's untick must survive the refused refresh and
        // import.
        rows.setTicked(5, false);  // the user unticks a friend the run has not reached
        const int zombieRows = fixture_.state().zombieRows().rowCount();
        bool asked = false;

        // Both calls are refused with the same status, and the import never asks for a file.
        fixture_.program().refreshContacts();
        EXPECT_TRUE(status().starts_with("正在筛选、备注或导出")) << status();
        fixture_.view().setStatusText(StatusPart::message, {});
        fixture_.program().importNameList([&] {
            asked = true;
            return nameList.string();
        });
        EXPECT_TRUE(status().starts_with("正在筛选、备注或导出")) << status();

        EXPECT_FALSE(asked);
        // No contact page was requested, and the friend list, its ticks and the zombie list are
        // unchanged.
        EXPECT_EQ(fixture_.login().sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size(), pagesBefore);
        EXPECT_EQ(rows.rowCount(), 20);
        EXPECT_FALSE(rows.ticked(5));
        EXPECT_EQ(fixture_.state().zombieRows().rowCount(), zombieRows);
        fixture_.program().screening().stop();
    }
    // Once the run is over, both work again.
    fixture_.program().importNameList([&] { return nameList.string(); });
    // With no run going, the import goes through and its one row becomes the zombie list.
    EXPECT_EQ(fixture_.state().zombieRows().rowCount(), 1);
}

TEST_F(ScreeningRoad, APauseOutlastsAFailureCountdown) {
    // The first zombie's remark while sending fails: its countdown holds the run for a second.
    fixture_.service().failNext(kRemarkPath, SimFailure::errorRet(1));
    fixture_.setOptions("20000", "100");
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([&] { return status().starts_with("正在等待重新开始,倒计时:"); }));
    fixture_.program().screening().togglePause();
    ASSERT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_暂停群发)), "继续");
    // The countdown runs down to zero while the run stays paused.
    ASSERT_TRUE(eventually([&] { return status() == "正在等待重新开始,倒计时:0"; }));
    const auto sentAtTheEnd = fixture_.sends().size();
    // 500 ms is more than two 200 ms intervals, enough for a send if the countdown's end had let
    // the run go on.
    std::this_thread::sleep_for(500ms);  // more than two intervals
    EXPECT_EQ(fixture_.sends().size(), sentAtTheEnd) << "the countdown let a paused run go on";
    EXPECT_TRUE(fixture_.state().screeningPaused());
    EXPECT_TRUE(fixture_.program().screening().running());
    // Unpausing lets the run finish and find all five zombies.
    fixture_.program().screening().togglePause();
    ASSERT_TRUE(eventually([&] { return !fixture_.program().screening().running(); }));
    EXPECT_EQ(fixture_.state().friendRows().countCells(ProgramState::kResultColumn, fromUtf8("僵尸")), 5);
}

// The service ends a session whose sync checks stop: a refused remark's pause holds the run, never the checks.
TEST_F(ScreeningRoad, ARefusedRemarkWhileSendingNeverHoldsUpTheSyncChecks) {
    fixture_.service().failNext(kRemarkPath, SimFailure::errorRet(1), 100);
    // A countdown of 300 gives a 3 s pause at this scale, longer than the 2.5 s window watched
    // below.
    fixture_.setOptions("20000", "300");  // a pause of 3 s at this scale
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([&] { return status().starts_with("正在等待重新开始,倒计时:"); }));
    // Counts the sync-check requests made so far; each new one restarts the gap being measured.
    const auto checks = [&] { return fixture_.login().sent("/cgi-bin/mmwebwx-bin/synccheck").size(); };
    auto seen = checks();
    auto seenAt = std::chrono::steady_clock::now();
    const auto until = seenAt + 2500ms;
    std::chrono::steady_clock::duration longestGap{};
    // Polls for 2.5 s, recording the longest time with no new sync check.
    eventually([&] {
        const auto now = std::chrono::steady_clock::now();
        if (const auto count = checks(); count != seen) {
            seen = count;
            seenAt = now;
        }
        longestGap = std::max(longestGap, now - seenAt);
        return now > until;
    }, 10s);
    // The countdown must still be running at the end, or the window would not have measured checks
    // during the pause.
    EXPECT_TRUE(status().starts_with("正在等待重新开始,倒计时:")) << "the pause was over before the checks were timed";
    // A check is held 50 ms by the service; the next follows at once.
    EXPECT_LT(longestGap, test::promptly(1s));
    fixture_.program().screening().stop();
}

TEST_F(ScreeningRoad, AChatMessageThatQuotesANoticeMarksNobody) {
    const std::string friendName = fixture_.userNameOf(0);
    // A chat message from a friend that quotes a refusal notice is not a notice from the service.
    fixture_.service().receiveText(friendName, "消息已发出，但被对方拒收了。");
    ASSERT_TRUE(eventually([&] { return fixture_.service().pendingMessageCount() == 0; }));
    // The reply is in once nothing is pending, but the message is taken in afterwards, hence the
    // short wait.
    std::this_thread::sleep_for(100ms);  // the intake runs after the reply is in
    EXPECT_EQ(fixture_.resultOf(0), "");
    EXPECT_EQ(fixture_.state().zombieRows().rowCount(), 0);
    // No result, no zombie row and no remark request may follow from the quoted text.
    EXPECT_TRUE(fixture_.remarks().empty());
}

TEST_F(ScreeningRoad, RemarkAllLabelsTheTickedFriendsBySexAndRegion) {
    // Remark-all mode with zombie remarks off: the run labels friends and sends no texts.
    fixture_.program().screening().onRemarkAllOption(true);
    fixture_.state().updateScreeningOptions([](ScreeningOptions& o) { o.remarkZombies = false; });
    ListTable& rows = fixture_.state().friendRows();
    rows.setTicked(3, false);
    const Text labelled = fromUtf8("女-上海-旧标签");
    // Row 5 already has a label, so the run skips it ("跳过") without a request.
    ASSERT_EQ(setRemarkName(guiContext(), fixture_.userNameOf(5), labelled), 0);
    // The counter starts after setRemarkName's request: rows 0, 1, 2, 4 and 6 make requests 1 to
    // 5, so the sixth is row 7's.
    replaceRequest(kRemarkPath, 6, simJsonResponse(simJsonErrorReply(kRemarkPath, 1)));  // row 7's request
    ASSERT_TRUE(fixture_.runToTheEnd());

    EXPECT_TRUE(fixture_.sends().empty());
    // Row 3 is unticked and row 5 skipped, so 18 rows are asked; row 7 is refused, which leaves
    // 17.
    EXPECT_EQ(status(), "强制备注完成：共17人");  // 18 asked, one refused
    EXPECT_EQ(fixture_.resultOf(3), "");
    EXPECT_EQ(toUtf8(fixture_.resultOf(5)), "跳过");
    EXPECT_EQ(toUtf8(fixture_.resultOf(7)), "失败");
    for (int row : {0, 1, 2, 4, 6, 8, 19}) {
        const ContactRecord record = *fixture_.state().contacts().friendAt(static_cast<std::size_t>(row));
        EXPECT_EQ(toUtf8(fixture_.resultOf(row)), "已备注") << row;
        EXPECT_TRUE(remarkPrefixState(record.remarkName) == -1) << row;
        // Each labelled friend's remark must match in the service, the contact record and the
        // friend list.
        EXPECT_EQ(fixture_.service().remarkOf(record.userName), toUtf8(record.remarkName)) << row;
        EXPECT_EQ(rows.cell(row, 3), record.remarkName);
    }
    EXPECT_EQ(fixture_.service().remarkOf(fixture_.userNameOf(5)), toUtf8(labelled));
    // One request came from setRemarkName and 18 from the run.
    EXPECT_EQ(fixture_.remarks().size(), 1u + 18u);
    // "*" stands for an emoji only in the lists: the phone's remark carries the emoji itself.
    int withEmoji = 0;
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        if (record.nickNameWithEmoji.empty()) continue;
        const std::string remark = *fixture_.service().remarkOf(record.userName);
        EXPECT_EQ(remark.find('*'), std::string::npos) << remark;
        // A remark must contain no "*" and carry the emoji bytes themselves; at least one friend's
        // nickname has an emoji.
        withEmoji += remark.find("\xF0\x9F") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(withEmoji, 1);
}

TEST_F(ScreeningRoad, EditingOneRemarkSetsWhatWasTyped) {
    const std::string userName = fixture_.userNameOf(2);
    // The three answers serve the three edits: a typed remark, a cancel, then an empty
    // confirmation.
    fixture_.view().answerNextQuestions({fromUtf8("老同学\"小王\""), std::nullopt, Text()});
    fixture_.program().editRemarkName(2);
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));
    EXPECT_EQ(fixture_.service().remarkOf(userName), "老同学\"小王\"");
    EXPECT_EQ(toUtf8(fixture_.state().friendRows().cell(2, 3)), "老同学\"小王\"");
    // The first question asked is the prompt for the new remark.
    EXPECT_EQ(toUtf8(fixture_.view().questions().at(0)), "新的备注名");

    fixture_.program().editRemarkName(2);  // cancelled
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));
    // A cancelled edit sends no request, so the count stays at one.
    EXPECT_EQ(fixture_.remarks().size(), 1u);

    fixture_.program().editRemarkName(2);  // confirmed empty: cleared
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));
    // An empty answer clears the remark on the service and in the contact record.
    EXPECT_EQ(fixture_.service().remarkOf(userName), "");
    EXPECT_EQ(fixture_.state().contacts().friendAt(2)->remarkName, "");
}

TEST_F(ScreeningRoad, DeletingZombieRemarksRightAfterARunFindsThemAndCountsOnlyTheCleared) {
    ASSERT_TRUE(fixture_.runToTheEnd());
    fixture_.setOptions("0", "3");
    // Counts every zombie remark, including any left from an earlier run; at least the five this
    // run gave.
    int zombieRemarks = 0;  // the run's, and any an earlier run left
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        zombieRemarks += isZombieRemark(record.remarkName) ? 1 : 0;
    }
    ASSERT_GE(zombieRemarks, 5);
    // Only the first delete request is refused, so all but one zombie remark are cleared.
    replaceRequest(kRemarkPath, 1, simJsonResponse(simJsonErrorReply(kRemarkPath, 1)));
    fixture_.program().deleteZombieRemarks();
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));

    ASSERT_EQ(fixture_.view().messages().size(), 1u);
    // The closing message counts only the remarks actually cleared, plus the one failure.
    EXPECT_EQ(toUtf8(fixture_.view().messages().back()),
              "删除僵尸备注结束，共删除:" + std::to_string(zombieRemarks - 1) + "，失败:1");
    // The progress covers all 20 friends, not only those with zombie remarks.
    EXPECT_EQ(status(), "删除僵尸备注操作进度:20/20");
    int stillRemarked = 0;
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        const bool onTheService = isZombieRemark(fromUtf8(*fixture_.service().remarkOf(record.userName)));
        // The record and the service must agree for each friend: the refused one still holds its
        // zombie remark.
        EXPECT_EQ(isZombieRemark(record.remarkName), onTheService) << record.userName;
        stillRemarked += onTheService ? 1 : 0;
    }
    EXPECT_EQ(stillRemarked, 1);
}

// Notices 1.5 s after their texts, no interval: every text is out before the first notice. Stopped then, no
// friend is a fan yet; going on texts nobody again and finds every zombie.
class SlowNoticeRoad : public ScreeningRoad {
protected:
    // Notices come 1.5 s after their texts, so with no interval all 20 texts are out before the
    // first notice.
    SlowNoticeRoad() : ScreeningRoad(noticesAfter(1500ms)) {}
};

TEST_F(SlowNoticeRoad, NoFriendIsAFanBeforeItsNoticesCouldCome) {
    fixture_.writeMassMessages("你好");
    fixture_.setOptions("0", "3");
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([&] { return fixture_.service().sentTexts().size() == 20; }));
    // The stop comes after every friend has been texted but before any notice has arrived.
    fixture_.program().screening().toggleRun();
    // The notices come in after the stop.
    ASSERT_TRUE(eventually([&] {
        // The notices still count after the stop: all five zombies are marked.
        return fixture_.state().friendRows().countCells(ProgramState::kResultColumn, fromUtf8("僵尸")) == 5;
    }));
    fixture_.view().answerNextChoices({0, 0});  // 继续, then 开始
    ASSERT_TRUE(fixture_.runToTheEnd());
    // Going on sends nothing more, since every friend had already been texted once.
    EXPECT_EQ(fixture_.service().sentTexts().size(), 20u) << "a friend was texted twice";
    EXPECT_EQ(status(), "检测完成：共20人，删除3人，拉黑2人，已备注5人");
    expectOneZombieRowPerZombie();
}

// A phone set to English gets the service's notices in English: they count as the Chinese ones.
class EnglishNoticeRoad : public ScreeningRoad {
protected:
    // Notices come in English but must count as the Chinese ones, deleted apart from blocked.
    EnglishNoticeRoad() : ScreeningRoad(english()) {}
    static SimServiceOptions english() {
        SimServiceOptions options = roadOptions();
        options.noticesInEnglish = true;
        return options;
    }
};

TEST_F(EnglishNoticeRoad, FindsEveryZombieAndTellsDeletedFromBlocked) {
    ASSERT_TRUE(fixture_.runToTheEnd());
    EXPECT_EQ(status(), "检测完成：共20人，删除3人，拉黑2人，已备注5人");
    expectOneZombieRowPerZombie();
}

// A zombie with a remark of the user's own, and a fan who still carries a zombie remark from an earlier run.
class OwnRemarksRoad : public ::testing::Test {
protected:
    // The fixture takes a scenario altered to carry the user's own remark on a zombie and an old
    // zombie remark on a fan.
    OwnRemarksRoad() : fixture_(scenario(), roadOptions()) {
        fixture_.setOptions("20000", "3");
        fixture_.writeMassMessages("你好");
    }
    void SetUp() override { ASSERT_TRUE(fixture_.logIn()); }
    static SimScenario scenario() {
        SimScenario scenario = test::screeningScenario(20, 3, 2);
        for (SimContact& contact : scenario.contacts) {
            if (contact.kind != SimContactKind::person) continue;
            // The first deleted person without a remark gets the user's own remark "黄总".
            if (contact.friendship == SimFriendship::deletedUser && contact.remarkName.empty()) {
                contact.remarkName = "黄总";
                break;
            }
        }
        // Walking from the end, the last mutual person gets a zombie remark left by an earlier
        // run.
        for (auto it = scenario.contacts.rbegin(); it != scenario.contacts.rend(); ++it) {
            if (it->kind == SimContactKind::person && it->friendship == SimFriendship::mutual) {
                it->remarkName = "A0000Tarsel检测僵尸0007";
                break;
            }
        }
        return scenario;
    }
    // Returns the service's remark for the friend with that nickname, or "?" when no friend has
    // it.
    std::string remarkOfNick(const std::string& nick) {
        for (const ContactRecord& record : fixture_.state().contacts().friends()) {
            if (toUtf8(record.nickName) == nick) return *fixture_.service().remarkOf(record.userName);
        }
        return "?";
    }
    test::ScreeningFixture fixture_;
};

TEST_F(OwnRemarksRoad, ZombieRemarksNumberOnAndDeletingThemGivesTheUsersOwnBack) {
    std::string boss;
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        if (toUtf8(record.remarkName) == "黄总") boss = toUtf8(record.nickName);
    }
    ASSERT_FALSE(boss.empty());
    ASSERT_TRUE(fixture_.runToTheEnd());
    std::multiset<std::string> zombieRemarks;  // every friend's, zombie of this run or not
    for (int row = 0; row < 20; ++row) {
        const std::string remark = *fixture_.service().remarkOf(fixture_.userNameOf(row));
        if (!isZombieRemark(fromUtf8(remark))) continue;
        zombieRemarks.insert(remark);
        if (toUtf8(fixture_.resultOf(row)) == "僵尸") {
            // The fan already holds number 7, so this run's zombies must be numbered from 8
            // upward.
            EXPECT_GE(zombieNumberOf(fromUtf8(remark)), 8) << remark << ": numbers go on after the highest a fan holds";
        }
    }
    // A multiset keeps duplicates; the set being the same size means no two friends share a zombie
    // remark.
    EXPECT_EQ(std::set<std::string>(zombieRemarks.begin(), zombieRemarks.end()).size(), zombieRemarks.size())
        << "two friends hold the same zombie remark";
    EXPECT_TRUE(remarkOfNick(boss).starts_with("A0000Tarsel")) << "the zombie got its numbered remark";

    fixture_.setOptions("0", "3");
    fixture_.program().deleteZombieRemarks();
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));
    // Deleting zombie remarks puts the user's own remark back in place of the numbered one.
    EXPECT_EQ(remarkOfNick(boss), "黄总") << "the user's own remark comes back";
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        EXPECT_FALSE(isZombieRemark(fromUtf8(*fixture_.service().remarkOf(record.userName)))) << toUtf8(record.nickName);
    }
}

// A notice 4 s after its text (a hundredth here), with 1000 ms between friends:
// it comes after the last friend's interval has ended.
class LateNoticeRoad : public ScreeningRoad {
protected:
    // Notices come 40 ms after their texts, and an interval of 1000 at a hundredth is 10 ms, so
    // the last zombie's notice arrives after its interval ends.
    LateNoticeRoad() : ScreeningRoad(noticesAfter(40ms)) {}
};

TEST_F(LateNoticeRoad, TheLastFriendsNoticesCountBeforeTheEndOfRunRemarks) {
    const auto zombies = zombieNames();
    int zombie = 19;
    while (zombie >= 0 && !zombies.contains(fixture_.userNameOf(zombie))) --zombie;
    int fan = 0;
    while (fan < zombie && zombies.contains(fixture_.userNameOf(fan))) ++fan;
    ASSERT_LT(fan, zombie) << "the last zombie must come after a fan";
    ListTable& rows = fixture_.state().friendRows();
    rows.setAllTicked(false);
    rows.setTicked(fan, true);
    // Only these two rows are ticked, so the zombie is the last friend of the run.
    rows.setTicked(zombie, true);  // the last friend of the run
    fixture_.writeMassMessages("你好");
    fixture_.setOptions("1000", "3");
    ASSERT_TRUE(fixture_.runToTheEnd());

    EXPECT_EQ(toUtf8(fixture_.resultOf(zombie)), "僵尸");
    EXPECT_TRUE(rows.ticked(zombie));
    EXPECT_FALSE(rows.ticked(fan));
    // The end-of-run remark waits for the late notice: one zombie found, one remarked.
    EXPECT_TRUE(said("备注僵尸进计:1/1"));
    // With one zombie, it gets the first free number.
    EXPECT_EQ(fixture_.service().remarkOf(fixture_.userNameOf(zombie)), toUtf8(zombieRemarkName(firstZombieNumber())));
}

// A contact list of several pages, which the service may give badly.
class ContactsOfARun : public ::testing::Test {
protected:
    static constexpr const char* kContactPath = "/cgi-bin/mmwebwx-bin/webwxgetcontact";
    static SimServiceOptions pagedOptions() {
        SimServiceOptions options = roadOptions();
        // Ten contacts per page spread the 20-friend scenario over several pages.
        options.contactPageSize = 10;
        return options;
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const ContactRecord& record : fixture_.state().contacts().friends()) names.push_back(record.userName);
        return names;
    }

    // No SetUp logs in: each test queues failures for the contact pages before logging in itself.
    test::ScreeningFixture fixture_{test::screeningScenario(20, 3, 2), pagedOptions()};
};

TEST_F(ContactsOfARun, ARepeatedPageListsItsFriendsOnceAndEachGetsOneText) {
    // A zero delay passes the first page through unchanged but uses up the first queued failure,
    // so the repeat hits the second page.
    fixture_.service().failNext(kContactPath, SimFailure::delay(0ms));  // the first page as it is
    fixture_.service().failNext(kContactPath, SimFailure::repeatedPage());
    ASSERT_TRUE(fixture_.logIn());
    // A repeated page ends the paging after the second request.
    EXPECT_EQ(fixture_.login().sent(kContactPath).size(), 2u) << "the repeat did not end the paging";

    std::set<std::string> firstPage;
    const auto contacts = fixture_.service().scenario().contacts;
    // The first page holds the first ten contacts; only the persons among them become friends.
    for (std::size_t i = 0; i < 10; ++i) {
        if (contacts[i].kind == SimContactKind::person) firstPage.insert(contacts[i].userName);
    }
    ASSERT_FALSE(firstPage.empty());
    const auto names = listedNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), firstPage);
    EXPECT_EQ(names.size(), firstPage.size()) << "a friend is listed twice";
    EXPECT_EQ(fixture_.state().friendRows().rowCount(), static_cast<int>(firstPage.size()));

    fixture_.writeMassMessages("你好");
    fixture_.setOptions("0", "3");
    ASSERT_TRUE(fixture_.runToTheEnd());
    // Each listed friend gets exactly one message.
    for (const auto& name : firstPage) EXPECT_EQ(fixture_.service().messagesReceivedBy(name), 1u) << name;
}

TEST_F(ContactsOfARun, AnErrorReplyToARefreshKeepsTheListsTicksAndMarks) {
    ASSERT_TRUE(fixture_.logIn());
    ListTable& rows = fixture_.state().friendRows();
    ASSERT_EQ(rows.rowCount(), 20);
    // An untick and a result set before the refresh must both survive it.
    rows.setTicked(2, false);
    rows.setCell(0, ProgramState::kResultColumn, fromUtf8("僵尸"));
    const auto names = listedNames();
    const auto ticks = rows.ticks();
    const auto results = rows.column(ProgramState::kResultColumn);

    // An error reply: an empty list, Seq 0 and more than 100 characters, which is no "not ready yet".
    const auto pagesBefore = fixture_.login().sent(kContactPath).size();
    fixture_.login().answerWith([](const SimRequest& r) -> std::optional<SimResponse> {
        if (r.path != kContactPath) return std::nullopt;
        // A Ret 1 body with an empty list and Seq 0, padded past 100 characters with 60 spaces, so
        // it is not read as "not ready yet".
        return simTextResponse(200, "{\n\"BaseResponse\": {\n\"Ret\": 1,\n\"ErrMsg\": \"\"\n}\n,\n\"MemberCount\": 0,\n"
                                    "\"MemberList\": [],\n\"Seq\": 0\n}\n" + std::string(60, ' '));
    });
    fixture_.program().refreshContacts();
    ASSERT_TRUE(test::listWorkDone(fixture_.program()));
    // The error ends the paging after one request, with no retry.
    EXPECT_EQ(fixture_.login().sent(kContactPath).size(), pagesBefore + 1);
    EXPECT_EQ(listedNames(), names);
    EXPECT_EQ(rows.ticks(), ticks);
    EXPECT_EQ(rows.column(ProgramState::kResultColumn), results);
    // The status says the refresh failed and the friend list was kept.
    EXPECT_EQ(toUtf8(fixture_.view().status(StatusPart::message)), "读取联系人失败：服务回答 Ret 1，好友列表保持原样");
    fixture_.login().answerWith(nullptr);
}

// The service lets 3 texts through in any 700 ms; the run sends faster than that.
class RateLimitedRoad : public ScreeningRoad, public ::testing::WithParamInterface<SimSendLimit::Refusal> {
protected:
    RateLimitedRoad() : ScreeningRoad(limitedOptions(GetParam())) {}
    static SimServiceOptions limitedOptions(SimSendLimit::Refusal refusal) {
        SimServiceOptions options = roadOptions();
        // The service lets 3 texts through in any 700 ms window; the parameter sets whether a
        // refusal comes as Ret 1205 or as a notice.
        options.sendLimit = SimSendLimit{.sends = 3, .window = 700ms, .refusal = refusal};
        return options;
    }
};

TEST_P(RateLimitedRoad, EveryFriendGetsItsTextOnceAndEveryZombieIsFound) {
    fixture_.writeMassMessages("你好");
    // At 150 ms between friends the fourth text comes about 450 ms after the first, inside the 700
    // ms window, so the limit is reached.
    fixture_.setOptions("15000", "3");
    ASSERT_TRUE(fixture_.runToTheEnd());

    // A text sent again after a refusal must not list its zombie a second time.
    EXPECT_TRUE(eventually([this] { return fixture_.state().zombieRows().rowCount() == 5; }))
        << "a text sent again after \"too often\" listed its zombie again: " << fixture_.state().zombieRows().rowCount();
    std::map<std::string, int> received;
    for (const SimSentText& text : fixture_.service().sentTexts()) ++received[text.toUserName];
    EXPECT_EQ(received.size(), 20u);
    for (const auto& [name, count] : received) EXPECT_EQ(count, 1) << name;
    // More send requests than the 20 texts delivered show that some were refused and sent again.
    EXPECT_GT(fixture_.sends().size(), 20u) << "the limit was never reached";

    const auto zombies = zombieNames();
    for (int row = 0; row < 20; ++row) {
        const bool zombie = zombies.contains(fixture_.userNameOf(row));
        EXPECT_EQ(toUtf8(fixture_.resultOf(row)), zombie ? "僵尸" : "粉丝") << row;
        if (zombie) {
            EXPECT_TRUE(fixture_.service().remarkOf(fixture_.userNameOf(row))->starts_with("A0000Tarsel")) << row;
        }
    }
}

// A text the service refused never arrived: its friend is not a fan, and stays ticked to be texted.
TEST_P(RateLimitedRoad, AFriendWhoseTextWasRefusedIsNotJudged) {
    fixture_.writeMassMessages("你好");
    // A countdown of 1000 at a hundredth lasts 10 s, long enough to stop the run during it.
    fixture_.setOptions("15000", "1000");
    test::startRunAndWait(fixture_.program());
    ASSERT_TRUE(eventually([this] { return status().starts_with("正在等待重新开始,倒计时:"); }));
    // The notices of the texts before the refusal come in meanwhile.
    std::this_thread::sleep_for(300ms);
    fixture_.program().screening().toggleRun();
    std::set<std::string> received;
    for (const SimSentText& text : fixture_.service().sentTexts()) received.insert(text.toUserName);
    for (int row = 0; row < 20; ++row) {
        const std::string userName = fixture_.userNameOf(row);
        const std::string result = toUtf8(fixture_.resultOf(row));
        // A friend who never received a text has no result and stays ticked for the next run.
        if (!received.contains(userName)) {
            EXPECT_EQ(result, "") << row << " was never texted";
            EXPECT_TRUE(fixture_.state().friendRows().ticked(row)) << row;
        }
        // A fan must be a friend who actually received the text.
        if (result == "粉丝") {
            EXPECT_TRUE(received.contains(userName)) << row;
        }
    }
    // More send requests than friends reached means at least one send was refused.
    EXPECT_GT(fixture_.sends().size(), received.size()) << "no text was refused";
}

// Runs both rate-limit tests once for each kind of refusal.
INSTANTIATE_TEST_SUITE_P(BothRefusals, RateLimitedRoad,
                         ::testing::Values(SimSendLimit::Refusal::ret1205, SimSendLimit::Refusal::notice));

}  // namespace
}  // namespace velmo
