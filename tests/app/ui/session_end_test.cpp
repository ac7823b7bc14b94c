// The service ending the session, seen from the real window: the run stops at
// once and sends nothing more, the window says why and keeps every result, and
// after a new QR login the run goes on without a second text to anyone.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <set>

#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

// The minute after a login in which the service's end means a restriction, at a hundredth of real time, passed.
constexpr int kPastTheFirstMinuteMs = 700;
constexpr int kFriends = 20;
constexpr std::string_view kSendPath = "/cgi-bin/mmwebwx-bin/webwxsendmsg";

// Today's service: the web page's way in is refused, and every login renames everyone.
SimServiceOptions todaysService() {
    SimServiceOptions options = test::autoConfirmOptions();
    options.refusePlainWebLogin = true;
    options.newUserNamesEachLogin = true;
    return options;
}

}  // namespace

class SessionEndTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private:
    std::size_t sends() { return fixture_->sent(std::string(kSendPath)).size(); }
    void logIn() {
        WindowTestBase::logIn(kFriends);
        // A login with a run to go on with says so instead.
        QTRY_VERIFY(velmo_->window().statusPart(1) == u"登录成功"_s ||
                    velmo_->window().statusPart(1).startsWith(u"上次的检测没有完成（上次检测已完成"_s));
    }
    bool offeredToGoOn() const {
        return std::ranges::any_of(dialogs_->questions,
                                   [](const QString& q) { return q.startsWith(u"继续上次未完成的检测？\n上次检测已完成"_s); }) &&
               dialogs_->choiceButtons.contains(u"继续|重新开始|取消"_s);
    }
    void startAndBreakOffAfter(std::size_t sent, const std::function<void()>& endTheSession) {
        clickStart();
        QTRY_VERIFY_WITH_TIMEOUT(sends() >= sent, 10000);
        endTheSession();
    }

    // Every friend got the text, and none twice but the one in flight when the run broke off; every
    // zombie of the run, found before the break or after it, is marked, listed once and remarked.
    void checkTheRunWentOnOnce() {
        std::map<std::string, int> textsTo;
        for (const SimSentText& text : fixture_->service().sentTexts()) ++textsTo[text.toUserName];
        QCOMPARE(static_cast<int>(textsTo.size()), kFriends);
        int twice = 0;
        for (const auto& [name, count] : textsTo) {
            QVERIFY2(count <= 2, name.c_str());
            twice += count == 2 ? 1 : 0;
        }
        QVERIFY(twice <= 1);

        // Every zombie of the run, found before the break or after it, has its numbered remark.
        const std::set<std::string> zombies = zombieNames();
        std::set<std::string> remarks;
        for (const std::string& name : zombies) {
            const std::string remark = *fixture_->service().remarkOf(name);
            QVERIFY2(remark.starts_with("A0000Tarsel检测僵尸"), remark.c_str());
            remarks.insert(remark);
        }
        QCOMPARE(remarks.size(), zombies.size());
        int zombieRows = 0;
        for (int row = 0; row < kFriends; ++row) {
            zombieRows += shown(controls().超级列表框_好友, row, 4) == u"僵尸"_s ? 1 : 0;
        }
        QCOMPARE(zombieRows, static_cast<int>(zombies.size()));
        QCOMPARE(controls().超级列表框_不是好友->model()->rowCount(), static_cast<int>(zombies.size()));
    }

private Q_SLOTS:
    void init() {
        WindowTestBase::init(test::screeningScenario(kFriends, 3, 2), todaysService());
        setWaits("10000", "3");  // 100 ms between friends, a 30 ms failure pause
    }
    void cleanup() { WindowTestBase::cleanup(); }

    // Today's service ends the session of a restricted account or way in seconds after the login.
    void anEndRightAfterTheLoginIsSaidAsARestrictionAndASecondOneAdvisesWaiting() {
        const QString early = u"微信在登录后随即结束了会话：此帐号或这种登录方式可能已被限制，请不要反复扫码重试。"_s;
        logIn();
        fixture_->service().endSession(SimSessionEnd::cookiesInvalid);
        QTRY_COMPARE_WITH_TIMEOUT(controls().标签_登录状态->text(), u"登录状态：已断开"_s, 5000);
        QCOMPARE(velmo_->window().statusPart(1), early);
        QVERIFY(dialogs_->messages.isEmpty());
        // Velmo logs in again only when asked to; the second such end within the hour shows a box.
        logIn();
        fixture_->service().endSession(SimSessionEnd::cookiesInvalid);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->messages.size(), qsizetype{1}, 5000);
        QVERIFY(dialogs_->messages.front().contains(u"稍后"_s));
        QCOMPARE(velmo_->window().statusPart(1), early);
    }

    void theEndIsToldAndNothingMoreIsSent_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("reason");
        QTest::newRow("logged out on the phone") << 0 << u"已在手机上退出网页登录（1100）"_s;
        QTest::newRow("another login took over") << 1 << u"帐号已在别处登录（1101）"_s;
        QTest::newRow("a send refused with Ret 1101") << 2 << u"帐号已在别处登录（1101）"_s;
    }
    void theEndIsToldAndNothingMoreIsSent() {
        QFETCH(int, way);
        QFETCH(QString, reason);
        logIn();
        QTest::qWait(kPastTheFirstMinuteMs);
        startAndBreakOffAfter(4, [&] {
            if (way == 0) fixture_->service().endSession(SimSessionEnd::phoneLogout);
            if (way == 1) fixture_->service().endSession(SimSessionEnd::takenOver);
            if (way == 2) fixture_->service().failNext(kSendPath, SimFailure::errorRet(1101));
        });
        QTRY_COMPARE_WITH_TIMEOUT(controls().标签_登录状态->text(), u"登录状态：已断开"_s, 5000);
        QCOMPARE(velmo_->window().statusPart(1), u"连接已断开："_s + reason + u"，请重新扫码登录"_s);
        QCOMPARE(controls().按钮_登录->text(), u"登录"_s);
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);

        // Nothing more goes out: no resend after a failure pause, no next friend.
        const std::size_t sent = sends();
        QTest::qWait(500);
        QCOMPARE(sends(), sent);
        // The results stay on screen, and a start is refused until a new login.
        QCOMPARE(controls().超级列表框_好友->model()->rowCount(), kFriends);
        int judged = 0;
        for (int row = 0; row < kFriends; ++row) judged += shown(controls().超级列表框_好友, row, 4).isEmpty() ? 0 : 1;
        QVERIFY(judged >= 3);
        clickStart();
        QCOMPARE(velmo_->window().statusPart(1), u"登录已断开，请先重新扫码登录"_s);
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);
        QCOMPARE(sends(), sent);
    }

    void aNewLoginGoesOnWithTheRunBrokenOff() {
        logIn();
        startAndBreakOffAfter(8, [&] { fixture_->service().endSession(SimSessionEnd::phoneLogout); });
        QTRY_COMPARE_WITH_TIMEOUT(controls().标签_登录状态->text(), u"登录状态：已断开"_s, 5000);
        const int zombiesListed = controls().超级列表框_不是好友->model()->rowCount();
        QVERIFY(zombiesListed > 0);
        keepScreenshot("session-ended");

        // The new login hands out new UserNames; the run goes on by what stays the same.
        logIn();
        QCOMPARE(controls().超级列表框_不是好友->model()->rowCount(), zombiesListed);
        dialogs_->choices = {0};
        clickStart();
        QTRY_VERIFY(offeredToGoOn());
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 30000);
        keepScreenshot("run-went-on");

        checkTheRunWentOnOnce();
    }

    // The program closed mid-run (as a kill would leave it, the journal holds the run without an end
    // but the friends judged): a new program, a new login with new UserNames, and "继续" goes on.
    void aRestartGoesOnWithTheRunInTheJournal() {
        logIn();
        clickStart();
        QTRY_VERIFY_WITH_TIMEOUT(sends() >= 8, 10000);
        velmo_.reset();

        openWindow();
        setWaits("10000", "3");
        logIn();
        QTRY_VERIFY(velmo_->window().statusPart(1).startsWith(u"上次的检测没有完成（上次检测已完成"_s));
        QCOMPARE(controls().超级列表框_不是好友->model()->rowCount(), 0);
        dialogs_->choices = {0};
        clickStart();
        QTRY_VERIFY(offeredToGoOn());
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 30000);
        checkTheRunWentOnOnce();

        // The run is done: the next start offers nothing to go on with and begins afresh.
        clickStart();
        QTRY_COMPARE(controls().按钮_开始群发->text(), u"停止"_s);
        QCOMPARE(std::ranges::count_if(dialogs_->questions,
                                       [](const QString& q) { return q.startsWith(u"继续上次未完成的检测？"_s); }),
                 1);
    }
};

QTEST_MAIN(SessionEndTest)
#include "session_end_test.moc"
