// The session's keep-alive beside a screening run in the real window: while a
// refused remark's failure pause holds the run, the sync loop goes on asking
// synccheck, since the service ends a session whose checks stop.

#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "session/sync_loop.h"
#include "support/prompt_bound.h"
#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kFriends = 8;
constexpr int kDeleted = 2;
constexpr int kBlocked = 1;
constexpr const char* kRemarkPath = "/cgi-bin/mmwebwx-bin/webwxoplog";
constexpr const char* kSyncCheckPath = "/cgi-bin/mmwebwx-bin/synccheck";
// At a tenth rather than the usual hundredth, a 40 s failure pause lasts 4 s: many times a sync round (the
// service's 50 ms hold and the loop's pause of 300 ms), so a loop held up by it shows on any machine.
constexpr double kTimeScale = 0.1;
constexpr std::chrono::seconds kFailurePause{40};
// Room for the requests' own work beyond the hold and the pause.
constexpr std::chrono::seconds kRoundSlack{5};

milliseconds scaled(milliseconds span) { return std::chrono::duration_cast<milliseconds>(span * kTimeScale); }

long long inMilliseconds(Clock::duration span) { return std::chrono::duration_cast<milliseconds>(span).count(); }

}  // namespace

class KeepAliveTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        startService(test::screeningScenario(kFriends, kDeleted, kBlocked), test::autoConfirmOptions());
        openWindow(kTimeScale);
    }
    void cleanup() { WindowTestBase::cleanup(); }

    void refusedRemarksWhileSendingNeverHoldUpTheSyncChecks() {
        // Every remark the run asks for while the test watches is refused: no more than each zombie's while
        // sending and once more at the run's end.
        fixture_->service().failNext(kRemarkPath, SimFailure::errorRet(1), 2 * (kDeleted + kBlocked));
        controls().单选框_边发边备注->click();
        QVERIFY(state().screeningOptions().remarkWhileSending);
        setWaits("1000", std::to_string(kFailurePause.count()).c_str());  // at a tenth: 100 ms between friends
        logIn(kFriends);
        clickStart();

        // The first zombie's remark is refused, and its failure pause holds the run.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture_->sent(kRemarkPath).empty(), 30000);
        const Clock::time_point from = fixture_->sent(kRemarkPath).front().receivedAt;
        const Clock::time_point to = from + scaled(kFailurePause);
        QTRY_VERIFY(velmo_->window().statusPart(1).startsWith(u"正在等待重新开始,倒计时:"_s));
        const Clock::duration allowed = fixture_->service().options().syncCheckHold +
                                        scaled(milliseconds(kSyncCheckPauseMilliseconds)) + test::promptly(scaled(kRoundSlack));
        QTest::qWait(static_cast<int>(std::max(0LL, inMilliseconds(to + allowed - Clock::now()))));

        // Over the whole pause the checks come one round after another.
        std::vector<Clock::time_point> times{from};
        for (const SimRequest& check : fixture_->sent(kSyncCheckPath)) {
            if (check.receivedAt > from && check.receivedAt < to) times.push_back(check.receivedAt);
        }
        times.push_back(to);
        Clock::duration longest{};
        for (std::size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
        QVERIFY2(longest <= allowed, qPrintable(u"%1 checks in a pause of %2 ms, the longest gap %3 ms, more than %4 ms"_s
                                                    .arg(times.size() - 2)
                                                    .arg(inMilliseconds(to - from))
                                                    .arg(inMilliseconds(longest))
                                                    .arg(inMilliseconds(allowed))));
    }
};

QTEST_MAIN(KeepAliveTest)
#include "keep_alive_test.moc"
