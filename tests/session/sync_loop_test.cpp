/*
 * Runs a SyncLoop on a Worker thread against a simulated server whose handler is a scripted
 * SyncService, then inspects what the loop sent. runUntilChecks installs a fresh service, seeds
 * the session with a sync key whose values are 100 and a counter of 1700000000000, starts the loop
 * and waits for a number of recorded synccheck requests. Each test then stops the worker and reads
 * the server's request log, the session state and the sync log files. Teardown stops the worker
 * first and then the server, because the server's handler calls into service_.
 */
#include "session/sync_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "core/worker.h"
#include "text/json_reader.h"
#include "text/text_files.h"
#include "support/core_fixture.h"
#include "support/prompt_bound.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

// Builds a successful webwxsync reply in which both keys carry Val 100 + round, so the first
// generated reply (round 1) moves the key from 100 to 101.
std::string syncReply(int round) {
    const std::string v = std::to_string(100 + round);
    return "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"AddMsgCount\": 0,\n\"AddMsgList\": [],\n"
           "\"SyncKey\": {\n\"Count\": 2,\n\"List\": [{\n\"Key\": 1,\n\"Val\": " + v + "\n}\n,{\n\"Key\": 2,\n\"Val\": " + v +
           "\n}\n]\n}\n}\n";
}

// Answers synccheck from a script (then holds it until stopped) and webwxsync from another
// (then with a good reply that moves the key), counting webwxsync.
class SyncService {
public:
    // checks are synccheck replies served in order; syncs are webwxsync replies served in order
    // before falling back to syncReply.
    explicit SyncService(std::deque<std::string> checks, std::deque<std::string> syncs = {})
        : checks_(std::move(checks)), syncReplies_(std::move(syncs)) {}

    // Any path other than synccheck is answered as webwxsync. The unlock before sleeping matters:
    // holding mutex_ through the 60 s sleep would block every webwxsync for that long.
    SimResponse handle(const SimRequest& request, const SimControl& control) {
        if (request.path == "/cgi-bin/mmwebwx-bin/synccheck") {
            std::unique_lock lock(mutex_);
            if (checks_.empty()) {
                lock.unlock();
                control.sleepFor(60s);  // a long poll with nothing to say
                return simTextResponse(200, "");
            }
            const std::string reply = checks_.front();
            checks_.pop_front();
            return simTextResponse(200, reply);
        }
        std::lock_guard lock(mutex_);
        // The count advances before a reply is chosen, scripted replies included, so after two
        // scripted replies the next generated one is syncReply(3) with Val 103.
        ++syncs_;
        if (syncReplies_.empty()) return simTextResponse(200, syncReply(syncs_));
        const std::string reply = syncReplies_.front();
        syncReplies_.pop_front();
        return simTextResponse(200, reply);
    }
    int syncs() const { return syncs_; }

private:
    std::mutex mutex_;
    std::deque<std::string> checks_;
    std::deque<std::string> syncReplies_;
    // Atomic so syncs() can be read without taking mutex_.
    std::atomic<int> syncs_{0};
};

class SyncLoopRun : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so service_ would go before fixture_ and its server.
    // Stopping the server here keeps the handler, which captures this, from running against a
    // destroyed service.
    ~SyncLoopRun() override {
        worker_.stop();
        fixture_.server().stop();  // before the service its handler calls goes
    }

    // Can be called again within one test after worker_.stop(): each call replaces service_ and
    // the handler, resets the sync key fields and restarts the loop. ASSERT_TRUE only returns from
    // this helper, so the calling test continues after the failure is recorded.
    void runUntilChecks(std::deque<std::string> checks, std::size_t checkCount, std::deque<std::string> syncs = {}) {
        service_ = std::make_unique<SyncService>(std::move(checks), std::move(syncs));
        fixture_.server().setHandler([this](const SimRequest& r, const SimControl& c) { return service_->handle(r, c); });
        fixture_.state().updateSession([](SessionState& s) {
            s.syncCounter = 1700000000000;
            // The query form joins the pairs with an already escaped '|' (%7C) and matches the
            // list's Val 100 entries, so the first check carries synckey=1_100%7C2_100.
            s.syncKeyQuery = "1_100%7C2_100";
            s.syncKeyList = R"({"Key": 1,"Val": 100},{"Key": 2,"Val": 100})";
            s.syncKeyCount = "2";
        });
        worker_.start([this](std::stop_token stop) {
            // The callback only counts handled sync replies; processed_ is atomic because the
            // worker thread increments it while the test thread reads it.
            SyncLoop(fixture_.state(), [this](const JsonReader&, std::stop_token) { ++processed_; }).run(stop);
        });
        ASSERT_TRUE(waitForChecks(checkCount));
    }
    bool waitForChecks(std::size_t count) {
        // Polls the request log every 5 ms for up to 5 s; adding the bool comparison to the size_t
        // counts matching paths.
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
            std::size_t checks = 0;
            for (const auto& r : fixture_.server().requests()) checks += r.path == "/cgi-bin/mmwebwx-bin/synccheck";
            if (checks >= count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Returns copies, so the test can inspect them while the server keeps recording.
    std::vector<SimRequest> sent(const char* path) {
        std::vector<SimRequest> matching;
        for (auto& r : fixture_.server().requests()) {
            if (r.path == path) matching.push_back(r);
        }
        return matching;
    }

    test::CoreFixture fixture_;
    std::unique_ptr<SyncService> service_;
    std::atomic<int> processed_{0};
    Worker worker_;
};

TEST_F(SyncLoopRun, FetchesWhatTheCheckAnnouncesAndMovesTheSyncKey) {
    // Selectors 2 and 6 trigger a webwxsync and selector 0 does not. Waiting for four checks
    // ensures the three scripted replies were all handled, since the fourth check is the one held
    // open.
    runUntilChecks({R"(window.synccheck={retcode:"0",selector:"2"})", R"(window.synccheck={retcode:"0",selector:"0"})",
                    R"(window.synccheck={retcode:"0",selector:"6"})"},
                   4);
    // Stopping first means no request is added while the log is read.
    worker_.stop();
    const auto checks = sent("/cgi-bin/mmwebwx-bin/synccheck");
    const auto syncs = sent("/cgi-bin/mmwebwx-bin/webwxsync");
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(processed_, 2);

    EXPECT_EQ(checks[0].host, "webpush.wx2.qq.com");
    // Each check sends the counter plus one: 1700000000000 becomes ...001 for the first check and
    // ...002 for the second.
    EXPECT_EQ(checks[0].queryValue("r"), "1700000000001");
    EXPECT_EQ(checks[1].queryValue("r"), "1700000000002");
    // Only the sync check carries the credentials percent-encoded.
    EXPECT_NE(checks[0].query.find("&skey=%40crypt%5F3a5b%5F9f0c&sid=SidOf16Letters01&uin=2000000001&deviceid=e"),
              std::string::npos);
    EXPECT_NE(checks[0].query.find("&synckey=1_100%7C2_100&_="), std::string::npos);
    // The second check already carries Val 101, taken from syncReply(1), the reply to the first
    // webwxsync.
    EXPECT_NE(checks[1].query.find("&synckey=1_101%7C2_101&_="), std::string::npos);

    EXPECT_EQ(syncs[0].host, "wx2.qq.com");
    // On webwxsync, sid and skey go into the query unencoded, unlike on the sync check.
    EXPECT_EQ(syncs[0].query, "sid=SidOf16Letters01&skey=@crypt_3a5b_9f0c");
    const auto body = JsonReader::fromUtf8(syncs[0].body);
    EXPECT_EQ(body["rr"].raw(), "1700000000001");  // the r of the check that triggered it
    EXPECT_EQ(body["BaseRequest.Skey"].raw(), "\"@crypt_3a5b_9f0c\"");
    // The second webwxsync was triggered by the third check (selector 6), so its rr is ...003.
    EXPECT_EQ(JsonReader::fromUtf8(syncs[1].body)["rr"].raw(), "1700000000003");
    EXPECT_EQ(JsonReader::fromUtf8(syncs[1].body)["SyncKey.List"].at(0)["Val"].raw(), "101");

    // Each webwxsync gets its own numbered log file starting at 1; with two syncs, no third file
    // exists.
    EXPECT_NE(readTextFile(fixture_.logFile("sync/sync1.txt")).find("webwxsync"), std::string::npos);
    EXPECT_NE(readTextFile(fixture_.logFile("sync/sync2.txt")).find("webwxsync"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(fixture_.logFile("sync/sync3.txt")));
    EXPECT_EQ(fixture_.state().session().syncRound, 3);
}

TEST_F(SyncLoopRun, IgnoresRepliesWithoutExactlyTwoNumbers) {
    // None of these reach webwxsync. The first has three quoted values, the empty and bare replies
    // have fewer than two, and the last has two values but retcode 7. Five checks are awaited, so
    // the loop has read all four and kept polling.
    runUntilChecks({R"(window.synccheck={retcode:"0",selector:"2",extra:"1"})", "", R"(retcode:"0")",
                    R"(window.synccheck={retcode:"7",selector:"0"})"},
                   5);
    worker_.stop();
    EXPECT_TRUE(sent("/cgi-bin/mmwebwx-bin/webwxsync").empty());
}

TEST_F(SyncLoopRun, SyncsAndPausesOnRetcode1000) {
    // Retcode 1000 leads to exactly one webwxsync; waiting for a second check shows the loop went
    // on polling afterwards.
    runUntilChecks({R"(window.synccheck={retcode:"1000",selector:"0"})"}, 2);
    worker_.stop();
    EXPECT_EQ(sent("/cgi-bin/mmwebwx-bin/webwxsync").size(), 1u);
}

TEST_F(SyncLoopRun, EndsWhenTheServiceEndsTheSession) {
    const std::string newMessages = R"(window.synccheck={retcode:"0",selector:"2"})";
    struct Case {
        const char* what;
        std::string check;
        std::deque<std::string> syncs;
        int code;
        std::size_t syncCount;
    };
    // Each case gives the code the end handler must receive and the number of webwxsync requests
    // sent first. Retcodes 1100, 1101 and 1102 end the session at the check itself, while a
    // webwxsync answered with Ret 1101 ends it after one sync.
    const std::vector<Case> cases = {
        {"logged out on the phone", R"(window.synccheck={retcode:"1100",selector:"0"})", {}, 1100, 0},
        {"taken over by another login", R"(window.synccheck={retcode:"1101",selector:"0"})", {}, 1101, 0},
        {"cookies no longer valid", R"(window.synccheck={retcode:"1102",selector:"0"})", {}, 1102, 0},
        {"webwxsync refused", newMessages, {R"({"BaseResponse":{"Ret":1101,"ErrMsg":""}})"}, 1101, 1},
    };
    std::atomic<int> endedWith{0};
    // The handler runs on the worker thread, hence the atomic.
    fixture_.state().setSessionEndHandler([&endedWith](int code) { endedWith = code; });
    for (const Case& c : cases) {
        // Each case starts with an empty request log and a session not yet ended; runUntilChecks
        // resets only the sync key fields.
        fixture_.server().clearRequests();
        endedWith = 0;
        fixture_.state().updateSession([](SessionState& s) { s.ended = false; });
        runUntilChecks({c.check}, 1, c.syncs);
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             endedWith == 0 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(endedWith, c.code) << c.what;
        EXPECT_TRUE(fixture_.state().sessionEnded()) << c.what;
        // The loop has ended: no further check follows the 3 ms pause.
        std::this_thread::sleep_for(100ms);
        // After the 100 ms wait, exactly one check in the log shows that no later poll was made.
        EXPECT_EQ(sent("/cgi-bin/mmwebwx-bin/synccheck").size(), 1u) << c.what;
        EXPECT_EQ(sent("/cgi-bin/mmwebwx-bin/webwxsync").size(), c.syncCount) << c.what;
        worker_.stop();
    }
}

TEST_F(SyncLoopRun, AFailedSyncKeepsTheSyncKey) {
    const std::string newMessages = R"(window.synccheck={retcode:"0",selector:"2"})";
    // Four failed webwxsync replies follow selector-2 checks: an empty body, HTML, Ret 1, and Ret
    // 0 with an empty key list. The fifth check must still send the Val 100 key, and the empty
    // list must leave the count at 2.
    runUntilChecks({newMessages, newMessages, newMessages, newMessages}, 5,
                   {"", "<html>502 Bad Gateway</html>", R"({"BaseResponse":{"Ret":1,"ErrMsg":""}})",
                    R"({"BaseResponse":{"Ret":0,"ErrMsg":""},"SyncKey":{"Count":0,"List":[]}})"});
    worker_.stop();
    const auto checks = sent("/cgi-bin/mmwebwx-bin/synccheck");
    ASSERT_GE(checks.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NE(checks[i].query.find("&synckey=1_100%7C2_100&_="), std::string::npos) << "check " << i;
    }
    EXPECT_EQ(fixture_.state().session().syncKeyCount, "2");
}

TEST_F(SyncLoopRun, StopsAtOnceDuringAPendingCheck) {
    // With no scripted checks, the first synccheck is held for 60 s; stopping must still return
    // within test::promptly(1000ms) rather than after the poll.
    runUntilChecks({}, 1);
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    worker_.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::promptly(1000ms));
}

}  // namespace
}  // namespace velmo
