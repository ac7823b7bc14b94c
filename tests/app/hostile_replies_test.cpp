// The login road and the contact load against hostile replies. Each row makes
// one endpoint answer with one fault (once, or on every page where the fault
// is the service's habit); the program must end that step as it ends any
// failed request: within a bounded time, with the step's failure outcome and
// its status text (or carrying on, where the step has none), the GUI thread's
// events still running while a request hangs, and nothing it already held lost.
#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "text/code_pages.h"
#include "http/request_engine.h"
#include "text/text_files.h"
#include "support/login_fixture.h"
#include "support/program_steps.h"
#include "support/prompt_bound.h"
#include "support/recording_view.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string cgi = "/cgi-bin/mmwebwx-bin/";
const std::string contactPath = cgi + "webwxgetcontact";
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Short enough that a hung request ends within seconds, yet long enough for
// the healthy requests of a sanitizer build on a busy machine; the faults below
// are sized against them.
RequestLimits quickLimits() {
    RequestLimits limits;
    limits.total = test::promptly(4000ms);
    limits.silence = test::promptly(1500ms);
    limits.longPollSilence = test::promptly(1500ms);
    limits.maxReplyBytes = std::size_t{4} << 20;
    return limits;
}

// A row that has not ended by then hangs: the watchdog ends it.
constexpr auto kRowBound = test::promptly(20s);

SimFailure deepNesting() { return SimFailure::deepNesting(200'000); }
// Never silent for as long as the silence limit: only the whole request's limit can end it.
SimFailure trickle() { return SimFailure::trickle(2, test::promptly(300ms)); }
SimFailure stall() { return SimFailure::stallMidBody(); }
SimFailure oversize() { return SimFailure::oversize(quickLimits().maxReplyBytes + (std::size_t{2} << 20)); }
// Only counting the bytes as they come can stop this one.
SimFailure oversizeUnannounced() {
    return SimFailure::oversizeUnannounced(quickLimits().maxReplyBytes + (std::size_t{2} << 20));
}
SimFailure plainRedirect() { return SimFailure::redirectToPlainHttp(); }
SimFailure hugeCookie() { return SimFailure::hugeCookie(20 * 1024); }
SimFailure invalidUtf8() { return SimFailure::invalidUtf8(); }
SimFailure repeatedSeq() { return SimFailure::repeatedSeq(); }

enum class Load {
    login,    // the fault hits the login road
    refresh,  // the fault hits "刷新列表" after a good login
};

struct Row {
    const char* name;
    Load load;
    std::string path;  // empty: no fault
    SimFailure failure;
    LoginResult outcome = LoginResult::loggedIn;
    // A service that repeats itself, or writes broken names, does so on every page.
    int times() const {
        return failure.kind == SimFailure::Kind::repeatedSeq || failure.kind == SimFailure::Kind::invalidUtf8 ? 1000 : 1;
    }
};

std::vector<Row> rows() {
    using enum LoginResult;
    const std::string loginId = "/jslogin";
    const std::string qr = "/qrcode/";
    const std::string page = cgi + "webwxnewloginpage";
    const std::string init = cgi + "webwxinit";
    const std::string icon = cgi + "webwxgeticon";
    return {
        {"NoFault", Load::login, "", {}},
        // Without a login id there is nothing to show.
        {"LoginIdDeepNesting", Load::login, loginId, deepNesting(), noLoginId},
        {"LoginIdTrickle", Load::login, loginId, trickle(), noLoginId},
        {"LoginIdStall", Load::login, loginId, stall(), noLoginId},
        {"LoginIdOversize", Load::login, loginId, oversize(), noLoginId},
        {"LoginIdRedirectToPlainHttp", Load::login, loginId, plainRedirect(), noLoginId},
        {"LoginIdHugeCookie", Load::login, loginId, hugeCookie()},
        // The phone confirms whatever the picture showed; the picture comes over plain HTTP anyway.
        {"QrPictureDeepNesting", Load::login, qr, deepNesting()},
        {"QrPictureTrickle", Load::login, qr, trickle()},
        {"QrPictureStall", Load::login, qr, stall()},
        {"QrPictureOversize", Load::login, qr, oversize()},
        {"QrPictureHugeCookie", Load::login, qr, hugeCookie()},
        // The page's ticket is spent once the service answered, so a damaged page leaves no session:
        // a page too short to read is fetched again, and the service refuses the spent ticket;
        // a redirect is not followed here at all, and the next try reads the page.
        {"LoginPageDeepNesting", Load::login, page, deepNesting(), noSession},
        {"LoginPageTrickle", Load::login, page, trickle(), refused},
        {"LoginPageStall", Load::login, page, stall(), refused},
        {"LoginPageOversize", Load::login, page, oversize(), refused},
        {"LoginPageRedirectToPlainHttp", Load::login, page, plainRedirect()},
        {"LoginPageHugeCookie", Load::login, page, hugeCookie()},
        // Without the init reply there is no nickname.
        {"InitDeepNesting", Load::login, init, deepNesting(), notLoggedIn},
        {"InitTrickle", Load::login, init, trickle(), notLoggedIn},
        {"InitStall", Load::login, init, stall(), notLoggedIn},
        {"InitOversize", Load::login, init, oversize(), notLoggedIn},
        {"InitOversizeUnannounced", Load::login, init, oversizeUnannounced(), notLoggedIn},
        {"InitRedirectToPlainHttp", Load::login, init, plainRedirect(), notLoggedIn},
        {"InitHugeCookie", Load::login, init, hugeCookie()},
        {"InitInvalidUtf8", Load::login, init, invalidUtf8()},
        // The profile picture is only shown.
        {"ProfileIconDeepNesting", Load::login, icon, deepNesting()},
        {"ProfileIconTrickle", Load::login, icon, trickle()},
        {"ProfileIconStall", Load::login, icon, stall()},
        {"ProfileIconOversize", Load::login, icon, oversize()},
        {"ProfileIconRedirectToPlainHttp", Load::login, icon, plainRedirect()},
        {"ProfileIconHugeCookie", Load::login, icon, hugeCookie()},
        // A page that could not be read is read again.
        {"ContactsDeepNesting", Load::login, contactPath, deepNesting()},
        {"ContactsTrickle", Load::login, contactPath, trickle()},
        {"ContactsStall", Load::login, contactPath, stall()},
        {"ContactsOversize", Load::login, contactPath, oversize()},
        {"ContactsRedirectToPlainHttp", Load::login, contactPath, plainRedirect()},
        {"ContactsHugeCookie", Load::login, contactPath, hugeCookie()},
        {"ContactsInvalidUtf8", Load::login, contactPath, invalidUtf8()},
        {"ContactsRepeatedSeq", Load::login, contactPath, repeatedSeq()},
        {"RefreshDeepNesting", Load::refresh, contactPath, deepNesting()},
        {"RefreshTrickle", Load::refresh, contactPath, trickle()},
        {"RefreshStall", Load::refresh, contactPath, stall()},
        {"RefreshOversize", Load::refresh, contactPath, oversize()},
        {"RefreshOversizeUnannounced", Load::refresh, contactPath, oversizeUnannounced()},
        {"RefreshRedirectToPlainHttp", Load::refresh, contactPath, plainRedirect()},
        {"RefreshHugeCookie", Load::refresh, contactPath, hugeCookie()},
        {"RefreshInvalidUtf8", Load::refresh, contactPath, invalidUtf8()},
        {"RefreshRepeatedSeq", Load::refresh, contactPath, repeatedSeq()},
    };
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

bool covers(const std::string& path, const SimRequest& request) {
    return request.path == path || (path.ends_with('/') && request.path.starts_with(path));
}

// Ends a row that hangs: the service goes away and the program closes, so
// every request and wait ends and the row can report the hang.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds bound, std::function<void()> bite)
        : thread_([this, bound, bite = std::move(bite)](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              if (!woken_.wait_for(lock, stop, bound, [] { return false; }) && !stop.stop_requested()) {
                  bitten_ = true;
                  lock.unlock();
                  bite();
              }
          }) {}
    bool bitten() {
        std::lock_guard lock(mutex_);
        return bitten_;
    }
    void disarm() { thread_.request_stop(); }

private:
    std::mutex mutex_;
    std::condition_variable_any woken_;
    bool bitten_ = false;
    std::jthread thread_;
};

// When the faulted request reaches the service, an event is posted to the
// GUI thread; a stalled request waits at least the silence limit from then,
// so an event that runs sooner ran while the request was waiting.
struct GuiWitness {
    std::atomic<Clock::rep> arrived{0};
    std::atomic<Clock::rep> ran{0};
};

Clock::rep ticksNow() { return Clock::now().time_since_epoch().count(); }

// The names of a contact list, by user name.
std::map<std::string, std::string> nickNamesOf(const std::vector<ContactRecord>& friends) {
    std::map<std::string, std::string> names;
    for (const auto& record : friends) names.emplace(toUtf8(record.userName), toUtf8(record.nickName));
    return names;
}

std::set<std::string> cookieItems(const std::string& jarText) {
    std::set<std::string> items;
    for (const auto item : splitText(jarText, ";")) {
        if (!trimSpaces(item).empty()) items.emplace(trimSpaces(item));
    }
    return items;
}

// A program against the simulated service, with short request limits, a
// mass-message file, and a phone that confirms every QR code at once.
class HostileService : public ::testing::Test {
protected:
    HostileService() : previousLimits_(requestLimits()), program_(fixture_.settings(), view_) {
        setRequestLimits(quickLimits());
        writeTextFile(fixture_.runDir() / "群发信息.txt", fromUtf8("你好|在吗\r\n周末愉快"));
        program_.startUp();
        massMessages_ = program_.state().massMessageLines();
        phone_ = std::jthread([this](std::stop_token stop) {
            // The phone confirms each new code as soon as it is shown.
            std::string confirmed;
            while (!stop.stop_requested()) {
                const std::string uuid = fixture_.service().currentUuid();
                if (!uuid.empty() && uuid != confirmed && fixture_.service().confirmLogin()) confirmed = uuid;
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~HostileService() override {
        phone_ = {};
        program_.shutdown();
        setRequestLimits(previousLimits_);
    }

    // Injects the row's fault and watches for its request; `onArrival` then runs on the GUI thread.
    void arm(const Row& row, std::function<void()> onArrival = {}) {
        if (row.path.empty()) return;
        fixture_.answerWith([witness = witness_, path = row.path, onArrival = std::move(onArrival)](
                                const SimRequest& request) -> std::optional<SimResponse> {
            if (covers(path, request) && witness->arrived.load() == 0) {
                witness->arrived = ticksNow();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [witness, onArrival] {
                        witness->ran = ticksNow();
                        if (onArrival) onArrival();
                    },
                    Qt::QueuedConnection);
            }
            return std::nullopt;
        });
        fixture_.service().failNext(row.path, row.failure, row.times());
    }

    // Runs `step` on this (the GUI) thread; it must end within the row's bound.
    void withinTheBound(const std::function<void()>& step) {
        Watchdog watchdog(kRowBound, [this] {
            fixture_.server().stop();
            program_.shutdown();
        });
        step();
        watchdog.disarm();
        EXPECT_FALSE(watchdog.bitten()) << "the step hung; the watchdog ended it";
    }

    void expectTheWindowRanDuringTheStall() {
        const Clock::rep arrived = witness_->arrived;
        ASSERT_NE(arrived, 0) << "the stalled request never came";
        const Clock::rep ran = witness_->ran;
        ASSERT_NE(ran, 0) << "the posted event never ran";
        const auto waited = Clock::duration(ran - arrived);
        EXPECT_LT(waited, quickLimits().silence)
            << "the GUI thread handled no event while the stalled request waited ("
            << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms)";
    }

    void expectNothingSentInClear() {
        for (const SimRequest& request : fixture_.sent(std::string(simPlainLandingPath))) {
            ADD_FAILURE() << "followed a redirect to plain HTTP: " << request.requestLine
                          << "\nReferer: " << request.header("Referer") << "\nCookie: " << request.header("Cookie");
        }
    }

    std::size_t friendsOfTheScenario() { return fixture_.service().scenario().ofKind(SimContactKind::person).size(); }

    std::shared_ptr<GuiWitness> witness_ = std::make_shared<GuiWitness>();
    test::LoginFixture fixture_;
    test::RecordingView view_;
    RequestLimits previousLimits_;
    Program program_;
    std::vector<Text> massMessages_;
    std::jthread phone_;
};

class HostileReplies : public HostileService, public ::testing::WithParamInterface<Row> {
protected:
    void expectTheLoginRoadThrough(const Row& row) {
        arm(row);
        LoginResult result = LoginResult::alreadyRunning;
        withinTheBound([&] { result = test::logInAndWait(program_); });
        ASSERT_EQ(result, row.outcome);
        if (result != LoginResult::loggedIn) {
            // The step's own text, then what failed on the network, if anything did; a login page that came
            // without a session says what the account likely lacks.
            const std::string said = toUtf8(view_.status(StatusPart::message));
            EXPECT_TRUE(said.starts_with(toUtf8(loginFailureText(result))) ||
                        (result == LoginResult::noSession && said == toUtf8(noSessionGivenText())))
                << said;
            return;
        }
        EXPECT_EQ(toUtf8(view_.status(StatusPart::message)), "登录成功");

        const auto friends = program_.state().contacts().friends();
        if (row.failure.kind == SimFailure::Kind::repeatedSeq) {
            EXPECT_GT(friends.size(), 0u);
        } else {
            EXPECT_EQ(friends.size(), friendsOfTheScenario()) << "friends lost to the fault";
        }
        EXPECT_EQ(program_.state().friendRows().rowCount(), static_cast<int>(friends.size()));
        // The login page's cookies start the jar; later replies must not lose them.
        if (row.path != cgi + "webwxnewloginpage") {
            const std::string jar = program_.state().cookieJar().text();
            EXPECT_TRUE(cookieItems(jar).contains("wxsid=" + fixture_.service().session()->sid))
                << "the session's cookies were lost: " << jar;
        }
        if (row.failure.kind != SimFailure::Kind::invalidUtf8) return;
        if (row.path == contactPath) {
            for (const auto& record : friends) {
                EXPECT_TRUE(toUtf8(record.nickName).starts_with(replacementCharacter)) << toUtf8(record.nickName);
            }
        } else {
            EXPECT_EQ(toUtf8(view_.caption(Caption::标签_微信名称)),
                      "微信名称：" + std::string(replacementCharacter) + fixture_.service().scenario().self.nickName);
        }
    }

    void expectTheRefreshThrough(const Row& row) {
        const auto friendsBefore = nickNamesOf(program_.state().contacts().friends());
        const int rowsBefore = program_.state().friendRows().rowCount();
        const auto cookiesBefore = cookieItems(program_.state().cookieJar().text());
        ASSERT_EQ(friendsBefore.size(), friendsOfTheScenario());

        arm(row);
        withinTheBound([&] {
            program_.refreshContacts();
            test::listWorkDone(program_);
        });
        const auto friendsAfter = nickNamesOf(program_.state().contacts().friends());
        EXPECT_EQ(program_.state().friendRows().rowCount(), rowsBefore);
        if (row.failure.kind == SimFailure::Kind::invalidUtf8) {
            // Every name is kept, its stray byte read as U+FFFD.
            ASSERT_EQ(friendsAfter.size(), friendsBefore.size());
            for (const auto& [userName, nickName] : friendsBefore) {
                EXPECT_EQ(friendsAfter.contains(userName) ? friendsAfter.at(userName) : "<missing>",
                          std::string(replacementCharacter) + nickName);
            }
        } else {
            EXPECT_EQ(friendsAfter, friendsBefore) << "the friend list changed";
        }
        const auto cookiesAfter = cookieItems(program_.state().cookieJar().text());
        for (const auto& item : cookiesBefore) EXPECT_TRUE(cookiesAfter.contains(item)) << "cookie lost: " << item;
        EXPECT_EQ(toUtf8(view_.caption(Caption::标签_登录状态)), "登录状态：已登录");
    }
};

TEST_P(HostileReplies, EndTheStepAndKeepWhatIsHeld) {
    const Row& row = GetParam();
    std::size_t pagesBefore = 0;
    if (row.load == Load::login) {
        expectTheLoginRoadThrough(row);
    } else {
        ASSERT_EQ(test::logInAndWait(program_), LoginResult::loggedIn);
        pagesBefore = fixture_.sent(contactPath).size();
        expectTheRefreshThrough(row);
    }
    if (row.failure.kind == SimFailure::Kind::repeatedSeq) {
        // The first page names the second, which names itself again.
        EXPECT_LE(fixture_.sent(contactPath).size() - pagesBefore, 3u) << "the paging did not end at the repeat";
    }
    EXPECT_EQ(program_.state().massMessageLines(), massMessages_);
    expectNothingSentInClear();
    if (row.failure.kind == SimFailure::Kind::stallMidBody) expectTheWindowRanDuringTheStall();
}

INSTANTIATE_TEST_SUITE_P(LoginRoadAndContactLoad, HostileReplies, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// With limits too long to matter, only the user ends a stalled login step.
class StalledLoginStep : public HostileService {
protected:
    void expectEndedAtOnceBy(std::function<void()> userAction) {
        RequestLimits patient;
        patient.total = 600s;
        patient.silence = 600s;
        setRequestLimits(patient);
        arm({"", Load::login, cgi + "webwxinit", stall()}, std::move(userAction));
        LoginResult result = LoginResult::alreadyRunning;
        withinTheBound([&] { result = test::logInAndWait(program_); });
        const Clock::rep arrived = witness_->arrived;
        ASSERT_NE(arrived, 0);
        EXPECT_EQ(result, LoginResult::stopped);
        EXPECT_LT(Clock::now().time_since_epoch() - Clock::duration(arrived), test::promptly(2s));
    }
};

TEST_F(StalledLoginStep, EndsAtOnceWhenTheUserLogsOut) { expectEndedAtOnceBy([this] { program_.logOut(); }); }

TEST_F(StalledLoginStep, EndsAtOnceWhenTheProgramCloses) { expectEndedAtOnceBy([this] { program_.shutdown(); }); }

}  // namespace
}  // namespace velmo
