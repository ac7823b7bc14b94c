// How fast Velmo screens, against the simulated service on loopback over real
// TLS: friends screened per second over 1,000 ticked friends (interval 0, no
// failures), the screening thread's own CPU per friend beyond what plain
// libcurl spends on the same send request, and the time from a notice being
// available to its "僵尸" mark beyond the sync loop's own pacing.
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/program.h"
#include "tests/support/program_steps.h"
#include "bench/no_window.h"
#include "bench/plain_curl.h"
#include "bench/process_figures.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "screening/awaited_notices.h"
#include "screening/screening_context.h"
#include "screening/screening_run.h"
#include "screening/text_sender.h"
#include "sim/sim_server.h"
#include "sim/sim_web_service.h"

namespace {

using namespace velmo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::threadCpuSeconds;

constexpr std::size_t kFriends = 1000;
constexpr int kPlainRequests = 200;
constexpr int kDetections = 20;
constexpr double kTimeScale = 0.01;  // the sync loop's pacing: 30 ms

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The service on loopback, its CA trusted and its hosts mapped, as the tests do.
class LoopbackService {
public:
    LoopbackService() : service_(SimScenario::demo(kFriends), options()), caFile_(std::filesystem::temp_directory_path() / "velmo-bench-ca.pem") {
        server_.setHandler(service_.handler());
        server_.setKeepAlive(true);
        server_.certificates().writeCaFile(caFile_);
        ::setenv("VELMO_CA_FILE", caFile_.c_str(), 1);
        ::setenv("VELMO_CONNECT_TO", server_.connectToSetting(service_.hostNames()).c_str(), 1);
    }
    ~LoopbackService() {
        server_.stop();
        std::filesystem::remove(caFile_);
    }
    SimWebService& service() { return service_; }

private:
    static SimServiceOptions options() {
        SimServiceOptions o;
        o.autoConfirmAfter = 10ms;
        o.loginPollHold = 50ms;
        return o;
    }
    SimWebService service_;
    SimServer server_;
    std::filesystem::path caFile_;
};

// Runs `work` on a thread of its own (a worker, as in the program) and returns its CPU seconds.
template <class Work>
double onWorkerThread(Work&& work) {
    double cpu = 0;
    std::thread([&] {
        const double start = threadCpuSeconds();
        work();
        cpu = threadCpuSeconds() - start;
    }).join();
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LoopbackService loopback;
    const std::filesystem::path runDir = std::filesystem::temp_directory_path() / "velmo-bench-run";
    std::filesystem::create_directories(runDir);
    bench::NoWindow view;
    // As the program starts: with the built-in trace pass phrase, which no log.txt holds, so nothing is traced.
    RunSettings settings = RunSettings::fromEnvironment();
    settings.runDir = runDir;
    settings.timeScale = kTimeScale;
    Program program(settings, view);
    program.startUp();
    if (test::logInAndWait(program) != LoginResult::loggedIn) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    ProgramState& state = program.state();
    state.setMassMessageLines({fromUtf8("你好")});
    state.updateScreeningOptions([](ScreeningOptions& o) { o.sendInterval = Text("0"); });
    const int friends = state.friendRows().rowCount();

    // 1. The run over every friend.
    const auto runStart = Clock::now();
    const double runCpu = onWorkerThread([&] {
        AwaitedNotices notices;
        screeningRun(ScreeningContext{state, view, {}}, RunStart::fresh, notices, program.screening().zombiesToRemark());
    });
    const double runSeconds = secondsSince(runStart);
    const int zombies = state.friendRows().countCells(ProgramState::kResultColumn, fromUtf8("僵尸"));

    // 2. The same send request with plain libcurl, to a friend whom no notice follows.
    const SessionState session = state.session();
    const std::string url = session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" + session.passTicket;
    const SimScenario scenario = loopback.service().scenario();
    const Text mutualFriend = scenario.friendsWith(SimFriendship::mutual).front()->userName;
    const bench::PlainRequest plainRequest{url, sendMessageBody(session, fromUtf8("你好"), mutualFriend),
                                           state.cookieJar().text()};
    const bench::RequestCost plainFresh = bench::plainRequests(plainRequest, kPlainRequests);
    const bench::RequestCost plain = bench::plainRequests(plainRequest, kPlainRequests, bench::PlainConnection::kept);

    // 3. Detection: a text to a friend who deleted the user while the sync loop waits in synccheck.
    const Text zombieName = scenario.friendsWith(SimFriendship::deletedUser).front()->userName;
    const int zombieRow = static_cast<int>(*state.contacts().findFriend(zombieName));
    std::atomic<Clock::time_point::rep> markedAt{0};
    QObject::connect(&state.friendRows(), &ListTable::rowsChanged, [&](int first, int last) {
        if (first <= zombieRow && zombieRow <= last &&
            state.friendRows().cell(zombieRow, ProgramState::kResultColumn) == fromUtf8("僵尸")) {
            markedAt = Clock::now().time_since_epoch().count();
        }
    });
    std::vector<double> detections;
    for (int i = 0; i < kDetections; ++i) {
        state.friendRows().setCell(zombieRow, ProgramState::kResultColumn, {});
        markedAt = 0;
        std::this_thread::sleep_for(200ms);  // the loop is back in its held synccheck
        const ScreeningContext context{state, view, {}};
        sendTextMessage(context, url, fromUtf8("你好"), SendJob{.rowNumber = zombieRow + 1, .userName = zombieName});
        const auto available = Clock::now();
        for (const auto giveUp = Clock::now() + 10s; markedAt == 0;) {
            if (Clock::now() > giveUp) {
                std::fprintf(stderr, "no mark within 10 s\n");
                return 1;
            }
            std::this_thread::sleep_for(100us);
        }
        const Clock::time_point marked{Clock::duration(markedAt.load())};
        detections.push_back(std::chrono::duration<double>(marked - available).count());
    }
    program.shutdown();

    // The screening thread's requests: one send per friend (one piece each) and one remark per zombie at the end.
    const int requests = friends + zombies;
    const double ownCpuPerFriend = (runCpu - requests * plain.cpuSeconds) / friends;
    std::printf("friends screened: %d (zombies marked: %d), interval 0\n", friends, zombies);
    std::printf("  %.0f friends/s; %.2f ms per friend, end-of-run remarks included\n", friends / runSeconds,
                runSeconds * 1000 / friends);
    std::printf("one send request, plain libcurl (one parsed store):\n");
    std::printf("  fresh TLS connection each: round trip %.2f ms, CPU %.2f ms\n", plainFresh.wallSeconds * 1000,
                plainFresh.cpuSeconds * 1000);
    std::printf("  one connection kept:       round trip %.2f ms, CPU %.2f ms\n", plain.wallSeconds * 1000,
                plain.cpuSeconds * 1000);
    const double cpuPerFriend = runCpu / friends;
    std::printf("screening thread: %.2f ms CPU per friend for %d requests in all\n", cpuPerFriend * 1000, requests);
    std::printf("  beside one request of plain libcurl on a fresh connection: %.2fx (goal <= 0.5x)\n",
                cpuPerFriend / plainFresh.cpuSeconds);
    std::printf("  beside one request of plain libcurl on a kept connection:  %.2fx\n", cpuPerFriend / plain.cpuSeconds);
    std::printf("  beyond its requests on a kept connection: %.3f ms per friend = %.1f %% of one send's round trip"
                " (goal <= 10 %%)\n",
                ownCpuPerFriend * 1000, 100 * ownCpuPerFriend / plain.wallSeconds);
    std::printf("notice available -> '僵尸' mark, sync loop parked in synccheck (pacing %.0f ms not counted):\n",
                3000 * kTimeScale);
    std::printf("  median %.2f ms, max %.2f ms over %d notices (goal <= 50 ms)\n", median(detections) * 1000,
                *std::max_element(detections.begin(), detections.end()) * 1000, kDetections);
    std::filesystem::remove_all(runDir);
    return 0;
}
