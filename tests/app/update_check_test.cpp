/*
 * Tests the start-up update check against a simulated update host. The fixture routes kUpdateHost
 * to a SimUpdateServer whose reply each test sets, and it runs all timers at half speed. The tests
 * check five things: the first line of the fetched file decides whether kOffer is asked; attempts
 * without an answer are retried with a pause after each; the fetch is one plain GET whose bytes
 * are kept up to a NUL; a silent host is given up on quickly; and Program's start-up goes on when
 * the update is declined or cannot be reached.
 */
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "sim/sim_update_server.h"
#include "support/program_steps.h"
#include "support/recording_view.h"
#include "support/sim_environment.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kUpdateHost(simUpdateHost);
const char* const kOffer = "有新版本,是否更新?";

SimResponse info(std::string body) { return simTextResponse(200, std::move(body)); }

// The start-up's check as the program runs it: the fetch on a worker, the offer on the GUI thread.
bool checkForUpdate(const RunSettings& settings, MainView& view) {
    // An empty updateHost short-circuits the check, so nothing is fetched, nothing is asked and
    // the result is false. Otherwise the result is offerUpdate's, which is true only when the
    // offer is taken.
    return !settings.updateHost.empty() && offerUpdate(settings, view, fetchLatestVersion(updateInfoUrl(settings.updateHost)));
}

// Converts each recorded question to UTF-8 so the list can be compared directly with kOffer.
std::vector<std::string> questionsInUtf8(const test::RecordingView& view) {
    std::vector<std::string> questions;
    for (const Text& q : view.questions()) questions.push_back(toUtf8(q));
    return questions;
}

class UpdateCheck : public ::testing::Test {
protected:
    // Large enough that the pauses after failed attempts can be told from none.
    static constexpr double kTimeScale = 0.5;
    // The multi-attempt cases expect at least three of these pauses, so their floor is 3 × 95 ms =
    // 285 ms.
    static constexpr std::chrono::milliseconds kPause{100};  // 200 ms scaled

    UpdateCheck() : sim_({kUpdateHost}) {
        sim_.server().setHandler(updates_.handler());
        // The time scale is process-wide, which is why the destructor puts it back to 1.0 for
        // later tests.
        setTimeScale(kTimeScale);
    }
    ~UpdateCheck() override {
        // The server is stopped first so that no request reaches the handler while the members are
        // being destroyed.
        sim_.server().stop();
        setTimeScale(1.0);
    }

    RunSettings settings() const {
        RunSettings s;
        s.runDir = dir_.path();
        s.updateHost = kUpdateHost;
        // This matches the process-wide scale set in the constructor, so the program and the test
        // measure the same pauses.
        s.timeScale = kTimeScale;
        return s;
    }

    test::TempDir dir_;
    SimUpdateServer updates_;  // outlives the server's use of it
    test::SimEnvironment sim_;
};

// An attempt that reads no answer (below 1000) is followed by a pause with the
// window working, the third one too; an answer ends the attempts at once.
TEST_F(UpdateCheck, TheFirstLineDecidesWhetherTheUpdateIsOffered) {
    // A reply the server closes without sending any bytes.
    SimResponse dropped = info("never sent");
    dropped.fault = Fault::closeWithoutReply;
    struct Case {
        const char* what;
        SimResponse reply;
        bool offered;
        std::size_t requests;
    };
    // 9013 is above 9012, the version the cases treat as this one. In "999\r\n9013" the first
    // line, 999, is below 1000, so it counts as no answer even though the second line is newer.
    // That case therefore makes three attempts.
    for (const auto& c : {
             Case{"a newer version", info("9013\r\n8000\r\n"), true, 1},
             Case{"a newer version on the only line", info("9013"), true, 1},
             Case{"this version", info("9012\r\n"), false, 1},
             Case{"the lowest answer", info("1000"), false, 1},
             Case{"below the lowest answer", info("999\r\n9013"), false, 3},
             Case{"not a number", info("garbage"), false, 3},
             Case{"an error page", simTextResponse(404, "<html><body>9013</body></html>"), false, 3},
             // The first attempt goes out on the connection the case before kept open: ended
             // without a byte, it may have been closed as the request left, so it goes once more
             // on a fresh one, as a browser does.
             Case{"no reply at all", dropped, false, 4},
         }) {
        // The server is shared across cases, so its request log is cleared to count only this
        // case's attempts.
        updates_.setInfoReply(c.reply);
        sim_.server().clearRequests();
        test::RecordingView view;
        // The offer is declined, so even the offered cases must return false.
        view.answerNextOkCancel({false});
        const auto start = Clock::now();
        EXPECT_FALSE(checkForUpdate(settings(), view)) << c.what;
        const auto took = Clock::now() - start;

        EXPECT_EQ(questionsInUtf8(view), c.offered ? std::vector<std::string>{kOffer} : std::vector<std::string>{})
            << c.what;
        const auto sent = sim_.server().requests();
        EXPECT_EQ(sent.size(), c.requests) << c.what;
        if (c.requests == 1) {
            // An answered case must finish in under 95 ms, which proves no pause followed the
            // answer.
            EXPECT_LT(took, kPause * 95 / 100) << c.what << ": no pause after an answer";
        } else {
            // Timers may fire up to 5% early.
            EXPECT_GE(took, 3 * kPause * 95 / 100) << c.what << ": a pause after every attempt";
        }
    }
}

TEST_F(UpdateCheck, OnceTheUpdateIsTakenTheProgramEndsEvenWithoutAnUpdater) {
    updates_.setInfoReply(info("9013"));
    test::RecordingView view;
    view.answerNextOkCancel({true});
    // Because no updater folder exists, the true result comes from taking the offer alone.
    ASSERT_FALSE(std::filesystem::exists(dir_.path() / "update"));
    EXPECT_TRUE(checkForUpdate(settings(), view));
}

TEST_F(UpdateCheck, FetchesTheFileWithOnePlainGetAndKeepsItsBytes) {
    const std::string notes = "9013\r\n\xe6\x96\xb0\xe7\x89\x88";  // UTF-8, which stays as it is
    // The std::string constructor with a length keeps the embedded NUL, which a plain literal
    // would drop. The NUL and "tail" must not appear in the result.
    updates_.setInfoReply(info(notes + std::string("\0tail", 5)));
    EXPECT_EQ(fetchUpdateInfo(updateInfoUrl(kUpdateHost)), notes);
    const auto sent = sim_.server().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].requestLine, "GET /dirizi-va-vuvezi.txt HTTP/1.1");
    EXPECT_EQ(sent[0].host, kUpdateHost);
    EXPECT_FALSE(sent[0].tls);
}

TEST_F(UpdateCheck, ASilentHostHoldsAnAttemptOnlyBriefly) {
    SimResponse silent = info("9013");
    silent.delayBeforeReply = 10min;
    // The reply is delayed by ten minutes, yet the fetch must come back empty within 10 s.
    updates_.setInfoReply(silent);
    const auto start = Clock::now();
    EXPECT_EQ(fetchUpdateInfo(updateInfoUrl(kUpdateHost)), "");
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST_F(UpdateCheck, RunsOnlyWhenAnUpdateHostIsSet) {
    updates_.setInfoReply(info("9013"));
    RunSettings noHost = settings();
    noHost.updateHost.clear();
    test::RecordingView view;
    EXPECT_FALSE(checkForUpdate(noHost, view));
    EXPECT_TRUE(sim_.server().requests().empty());
    EXPECT_TRUE(view.questions().empty());
}

TEST_F(UpdateCheck, StartUpGoesOnWhenTheUpdateIsNotTaken) {
    // This value is given to VELMO_CONNECT_TO only in the unreachable case, through
    // ScopedEnvironment.
    const std::string nothingListens = kUpdateHost + ":80:127.0.0.1:1";
    struct Case {
        const char* what;
        SimResponse reply;
        std::optional<std::string> connectTo;
        std::vector<std::string> questions;
    };
    for (const auto& c : {
             Case{"the update declined", info("9013\r\n"), std::nullopt, {kOffer}},
             Case{"an unreachable host", info("9013\r\n"), nothingListens, {}},
             Case{"a garbled reply", info("\x01\xff garbage"), std::nullopt, {}},
         }) {
        // Each case gets a fresh run directory, so the log/sync check reflects that case alone.
        test::TempDir runDir;
        RunSettings s = settings();
        s.runDir = runDir.path();
        updates_.setInfoReply(c.reply);
        std::optional<test::ScopedEnvironment> route;
        if (c.connectTo) route.emplace("VELMO_CONNECT_TO", *c.connectTo);
        test::RecordingView view;
        view.answerNextOkCancel({false});

        const auto start = Clock::now();
        {
            // Program is destroyed inside this block, so its teardown falls within the 10 s bound.
            Program program(s, view);
            EXPECT_TRUE(test::startUpAndWait(program)) << c.what;
        }
        EXPECT_LT(Clock::now() - start, 10s) << c.what;
        EXPECT_EQ(questionsInUtf8(view), c.questions) << c.what;
        EXPECT_TRUE(view.messages().empty()) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(runDir.path() / "log/sync")) << c.what;
        EXPECT_EQ(view.updateLogShown(), 1) << c.what;
    }
}

}  // namespace
}  // namespace velmo
