// The screening road against the simulated service over HTTPS on loopback:
// the run, stopping and pausing it, failed sends, and the remark operations.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "screening/remark_names.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "support/prompt_bound.h"
#include "support/screening_fixture.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using test::eventually;

constexpr const char* kSendPath = "/cgi-bin/mmwebwx-bin/webwxsendmsg";
constexpr const char* kRemarkPath = "/cgi-bin/mmwebwx-bin/webwxoplog";

// The notices come a little after the text, as the service's do.
SimServiceOptions roadOptions() {
    SimServiceOptions options = test::autoConfirmOptions();
    options.noticeDelay = 50ms;
    return options;
}

class ScreeningRoad : public ::testing::Test {
protected:
    explicit ScreeningRoad(SimServiceOptions options = roadOptions())
        : fixture_(test::screeningScenario(20, 3, 2), std::move(options)) {
        // Waits are a hundredth: an interval of 200 ms leaves the notices time to come in.
        fixture_.setOptions("20000", "3");
        fixture_.writeMassMessages("你好|在吗\r\n周末好\\一起吃饭");
    }
    void SetUp() override { ASSERT_TRUE(fixture_.logIn()); }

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
        auto seen = std::make_shared<std::atomic<int>>(0);
        fixture_.login().answerWith([=](const SimRequest& request) -> std::optional<SimResponse> {
            if (request.path == path && ++*seen == n) return response;
            return std::nullopt;
        });
    }
    std::string status() { return toUtf8(fixture_.view().status(1)); }
    ScreeningContext guiContext() { return {fixture_.state(), fixture_.view(), {}}; }

    test::ScreeningFixture fixture_;
};

TEST_F(ScreeningRoad, FindsTheZombiesAndRemarksThemInListOrder) {
    ListTable& rows = fixture_.state().friendRows();
    ASSERT_EQ(rows.rowCount(), 20);
    ASSERT_EQ(rows.tickedCount(), 20);
    ASSERT_TRUE(fixture_.runToTheEnd());

    const auto zombies = zombieNames();
    int zombieNumber = 0;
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
            notices += row % 2 == 0 ? 2 : 1;
        }
        if (row % 2 == 0) {
            expectedTexts.emplace_back(userName, "你好");
            expectedTexts.emplace_back(userName, "在吗");
        } else {
            expectedTexts.emplace_back(userName, "周末好\n一起吃饭");
        }
    }
    EXPECT_EQ(zombieNumber, 5);
    EXPECT_EQ(fixture_.state().zombieRows().rowCount(), notices);
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::标签_僵尸粉数量)), "僵尸粉数量：" + std::to_string(notices));
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_开始群发)), "开始");
    EXPECT_EQ(status(), "备注僵尸进计:5/5");

    std::vector<std::pair<std::string, std::string>> sent;
    for (const SimSentText& text : fixture_.service().sentTexts()) sent.emplace_back(text.toUserName, text.content);
    EXPECT_EQ(sent, expectedTexts);
}

TEST_F(ScreeningRoad, StopEndsTheRunWhereverItIs) {
    enum class Where { duringSend, duringInterval, duringCountdown };
    for (const Where where : {Where::duringSend, Where::duringInterval, Where::duringCountdown}) {
        SCOPED_TRACE(static_cast<int>(where));
        const auto sentBefore = fixture_.sends().size();
        if (where == Where::duringSend) fixture_.service().failNext(kSendPath, SimFailure::delay(5s));
        if (where == Where::duringCountdown) {
            fixture_.setOptions("20000", "100000");
            fixture_.service().failNext(kSendPath, SimFailure::errorRet(1205));
        }
        fixture_.program().screening().startRun();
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
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, test::promptly(500ms));
        EXPECT_FALSE(fixture_.program().screening().running());
        const auto sentAtStop = fixture_.sends().size();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(fixture_.sends().size(), sentAtStop);
        EXPECT_EQ(fixture_.resultOf(0), cell);
        EXPECT_TRUE(fixture_.state().friendRows().ticked(0));
        EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_开始群发)), "开始");
        fixture_.setOptions("20000", "3");
    }
}

TEST_F(ScreeningRoad, PauseHoldsBeforeTheNextFriend) {
    fixture_.program().screening().startRun();
    ASSERT_TRUE(eventually([&] { return fixture_.sends().size() == 1; }));
    fixture_.program().screening().togglePause();
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_暂停群发)), "继续");
    // The friend under way is finished: both pieces and its interval.
    ASSERT_TRUE(eventually([&] { return toUtf8(fixture_.resultOf(0)) == "粉丝" || toUtf8(fixture_.resultOf(0)) == "僵尸"; }));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(fixture_.sends().size(), 2u);
    EXPECT_EQ(fixture_.resultOf(1), "");
    fixture_.program().screening().togglePause();
    EXPECT_EQ(toUtf8(fixture_.view().caption(Caption::按钮_暂停群发)), "暂停");
    ASSERT_TRUE(eventually([&] { return !fixture_.program().screening().running(); }));
    EXPECT_EQ(fixture_.state().friendRows().countCells(ProgramState::kResultColumn, fromUtf8("僵尸")), 5);
}

TEST_F(ScreeningRoad, AFailedSendIsSentAgainFromItsFirstPieceAfterTheCountdown) {
    struct Case {
        const char* what;
        SimResponse response;
    };
    SimResponse refused = simJsonResponse(simJsonErrorReply(kSendPath, 1205));
    SimResponse dropped;
    dropped.fault = Fault::closeWithoutReply;
    for (const auto& c : {Case{"Ret 1205", refused}, Case{"dropped connection", dropped},
                          Case{"empty reply", simTextResponse(200, "")}}) {
        SCOPED_TRACE(c.what);
        fixture_.writeMassMessages("你好|在吗");
        const auto textsBefore = fixture_.service().sentTexts().size();
        const auto requestsBefore = fixture_.sends().size();
        fixture_.state().friendRows().setAllTicked(true);
        replaceRequest(kSendPath, 5, c.response);  // the third friend's first piece
        ASSERT_TRUE(fixture_.runToTheEnd());

        const auto texts = fixture_.service().sentTexts();
        ASSERT_EQ(texts.size() - textsBefore, 40u);
        for (std::size_t i = textsBefore; i < texts.size(); i += 2) {
            EXPECT_EQ(texts[i].content, "你好");
            EXPECT_EQ(texts[i + 1].content, "在吗");
            EXPECT_EQ(texts[i].toUserName, texts[i + 1].toUserName);
        }
        EXPECT_EQ(fixture_.sends().size() - requestsBefore, 41u);
        // The last notices come through the sync loop, which a sanitizer build may bring after the run's end.
        EXPECT_TRUE(eventually([this] { return fixture_.state().friendRows().tickedCount() == 5; }))
            << fixture_.state().friendRows().tickedCount();
        fixture_.login().answerWith(nullptr);
    }
}

TEST_F(ScreeningRoad, AFailedImmediateRemarkCountsDownAndStillListsTheZombie) {
    fixture_.service().failNext(kRemarkPath, SimFailure::errorRet(1));
    ASSERT_TRUE(fixture_.runToTheEnd());
    EXPECT_GE(fixture_.state().zombieRows().rowCount(), 5);  // the failed remark's friend is listed too
    EXPECT_FALSE(fixture_.state().screeningPaused());
    for (const auto& name : zombieNames()) {
        EXPECT_TRUE(fixture_.service().remarkOf(name)->starts_with("A0000Tarsel")) << name;
    }
}

TEST_F(ScreeningRoad, AFriendWhoseTextHasNoMessageIsSentNothingAndReadsFan) {
    for (const char* file : {"", "||\r\n|"}) {
        fixture_.writeMassMessages(file);
        fixture_.setOptions("0", "3");
        fixture_.state().friendRows().setAllTicked(true);
        ASSERT_TRUE(fixture_.runToTheEnd());
        EXPECT_TRUE(fixture_.sends().empty());
        for (int row = 0; row < 20; ++row) EXPECT_EQ(toUtf8(fixture_.resultOf(row)), "粉丝") << row;
        EXPECT_EQ(fixture_.state().friendRows().tickedCount(), 0);
    }
}

TEST_F(ScreeningRoad, AChatMessageThatQuotesANoticeMarksNobody) {
    const std::string friendName = fixture_.userNameOf(0);
    fixture_.service().receiveText(friendName, "消息已发出，但被对方拒收了。");
    ASSERT_TRUE(eventually([&] { return fixture_.service().pendingMessageCount() == 0; }));
    std::this_thread::sleep_for(100ms);  // the intake runs after the reply is in
    EXPECT_EQ(fixture_.resultOf(0), "");
    EXPECT_EQ(fixture_.state().zombieRows().rowCount(), 0);
    EXPECT_TRUE(fixture_.remarks().empty());
}

TEST_F(ScreeningRoad, RemarkAllLabelsTheTickedFriendsBySexAndRegion) {
    fixture_.program().screening().onRemarkAllOption(true);
    fixture_.state().updateScreeningOptions([](ScreeningOptions& o) { o.remarkZombies = false; });
    ListTable& rows = fixture_.state().friendRows();
    rows.setTicked(3, false);
    const Text labelled = fromUtf8("女-上海-旧标签");
    ASSERT_EQ(setRemarkName(guiContext(), fixture_.userNameOf(5), labelled), 0);
    replaceRequest(kRemarkPath, 6, simJsonResponse(simJsonErrorReply(kRemarkPath, 1)));  // row 7's request
    ASSERT_TRUE(fixture_.runToTheEnd());

    EXPECT_TRUE(fixture_.sends().empty());
    EXPECT_EQ(fixture_.resultOf(3), "");
    EXPECT_EQ(toUtf8(fixture_.resultOf(5)), "跳过");
    EXPECT_EQ(toUtf8(fixture_.resultOf(7)), "失败");
    for (int row : {0, 1, 2, 4, 6, 8, 19}) {
        const ContactRecord record = *fixture_.state().contacts().friendAt(static_cast<std::size_t>(row));
        EXPECT_EQ(toUtf8(fixture_.resultOf(row)), "已备注") << row;
        EXPECT_TRUE(remarkPrefixState(record.remarkName) == -1) << row;
        EXPECT_EQ(fixture_.service().remarkOf(record.userName), toUtf8(record.remarkName)) << row;
        EXPECT_EQ(rows.cell(row, 3), record.remarkName);
    }
    EXPECT_EQ(fixture_.service().remarkOf(fixture_.userNameOf(5)), toUtf8(labelled));
    EXPECT_EQ(fixture_.remarks().size(), 1u + 18u);
}

TEST_F(ScreeningRoad, EditingOneRemarkSetsWhatWasTyped) {
    const std::string userName = fixture_.userNameOf(2);
    fixture_.view().answerNextQuestions({fromUtf8("老同学\"小王\""), std::nullopt, Text()});
    fixture_.program().editRemarkName(2);
    EXPECT_EQ(fixture_.service().remarkOf(userName), "老同学\"小王\"");
    EXPECT_EQ(toUtf8(fixture_.state().friendRows().cell(2, 3)), "老同学\"小王\"");
    EXPECT_EQ(toUtf8(fixture_.view().questions().at(0)), "新的备注名");

    fixture_.program().editRemarkName(2);  // cancelled
    EXPECT_EQ(fixture_.remarks().size(), 1u);

    fixture_.program().editRemarkName(2);  // confirmed empty: cleared
    EXPECT_EQ(fixture_.service().remarkOf(userName), "");
    EXPECT_EQ(fixture_.state().contacts().friendAt(2)->remarkName, "");
}

TEST_F(ScreeningRoad, DeletingZombieRemarksRightAfterARunFindsThemAndCountsOnlyTheCleared) {
    ASSERT_TRUE(fixture_.runToTheEnd());
    fixture_.setOptions("0", "3");
    int zombieRemarks = 0;  // the run's, and any an earlier run left
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        zombieRemarks += isZombieRemark(record.remarkName) ? 1 : 0;
    }
    ASSERT_GE(zombieRemarks, 5);
    replaceRequest(kRemarkPath, 1, simJsonResponse(simJsonErrorReply(kRemarkPath, 1)));
    fixture_.program().deleteZombieRemarks();

    ASSERT_EQ(fixture_.view().messages().size(), 1u);
    EXPECT_EQ(toUtf8(fixture_.view().messages().back()),
              "删除僵尸备注结束，共删除:" + std::to_string(zombieRemarks - 1) + "，失败:1");
    EXPECT_EQ(status(), "删除僵尸备注操作进度:20/20");
    int stillRemarked = 0;
    for (const ContactRecord& record : fixture_.state().contacts().friends()) {
        const bool onTheService = isZombieRemark(fromUtf8(*fixture_.service().remarkOf(record.userName)));
        EXPECT_EQ(isZombieRemark(record.remarkName), onTheService) << record.userName;
        stillRemarked += onTheService ? 1 : 0;
    }
    EXPECT_EQ(stillRemarked, 1);
}

// The service lets 3 texts through in any 700 ms; the run sends faster than that.
class RateLimitedRoad : public ScreeningRoad, public ::testing::WithParamInterface<SimSendLimit::Refusal> {
protected:
    RateLimitedRoad() : ScreeningRoad(limitedOptions(GetParam())) {}
    static SimServiceOptions limitedOptions(SimSendLimit::Refusal refusal) {
        SimServiceOptions options = roadOptions();
        options.sendLimit = SimSendLimit{.sends = 3, .window = 700ms, .refusal = refusal};
        return options;
    }
};

TEST_P(RateLimitedRoad, EveryFriendGetsItsTextOnceAndEveryZombieIsFound) {
    fixture_.writeMassMessages("你好");
    fixture_.setOptions("15000", "3");
    ASSERT_TRUE(fixture_.runToTheEnd());

    std::map<std::string, int> received;
    for (const SimSentText& text : fixture_.service().sentTexts()) ++received[text.toUserName];
    EXPECT_EQ(received.size(), 20u);
    for (const auto& [name, count] : received) EXPECT_EQ(count, 1) << name;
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

INSTANTIATE_TEST_SUITE_P(BothRefusals, RateLimitedRoad,
                         ::testing::Values(SimSendLimit::Refusal::ret1205, SimSendLimit::Refusal::notice));

}  // namespace
}  // namespace velmo
