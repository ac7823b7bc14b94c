// Velmo's whole process on the road to a 5,000-friend list, in its real window
// (offscreen), against the simulated service running in a process of its own:
// - the CPU seconds from the QR confirmation to the friend list shown, and the
//   memory an empty window takes and what the friends add;
// - the request engine on its kept connection beside plain libcurl making the
//   same request over a fresh TLS connection with one parsed trust store:
//   requests per second and CPU each;
// - the CPU the idle program takes with the sync loop running (60 s unless the
//   first argument says otherwise), beside what plain libcurl would spend on
//   the same synccheck requests, and the connections it opens meanwhile.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/program.h"
#include "tests/support/program_steps.h"
#include "app/ui/main_window.h"
#include "app/ui/velmo_application.h"
#include "bench/no_dialogs.h"
#include "bench/plain_curl.h"
#include "bench/process_figures.h"
#include "bench/service_process.h"
#include "text/code_pages.h"
#include "http/request_engine.h"
#include "screening/text_sender.h"

namespace {

using namespace velmo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFriends = 5000;
constexpr int kRequests = 50;  // per round, engine and plain libcurl in turn
constexpr int kRounds = 6;

// Runs the event loop until `done` holds or `limit` passes; false on the limit.
template <class Done>
bool runEventsUntil(Done&& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void runEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every character the window's visible widgets and menu bar show, once each.
QString charactersShown(const QWidget& window) {
    QString all = window.windowTitle();
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) all += label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) all += button->text();
        if (const auto* box = qobject_cast<const QGroupBox*>(widget)) all += box->title();
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) all += edit->text();
        if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
            for (int section = 0; section < header->count(); ++section) {
                all += header->model()->headerData(section, header->orientation()).toString();
            }
        }
        if (qobject_cast<const QMenuBar*>(widget) != nullptr) {
            for (const QAction* action : widget->actions()) all += action->text();
        }
    }
    QString once;
    for (const QChar c : all) {
        if (!once.contains(c)) once += c;
    }
    return once;
}

// The memory of a program's window once it has started and drawn: the program
// is run offscreen for a few seconds, then ended.
bench::ProcessMemory windowMemory(const QString& program, const QStringList& arguments, const std::filesystem::path& runDir) {
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELMO_RUN_DIR"), QString::fromStdString(runDir.string()));
    window.setProcessEnvironment(environment);
    window.setProgram(program);
    window.setArguments(arguments);
    window.start();
    if (!window.waitForStarted(10000)) return {};
    runEventsFor(3000ms);
    const bench::ProcessMemory memory = bench::memoryOf(window.processId());
    window.kill();
    window.waitForFinished(10000);
    return memory;
}

// The engine's cost per request, on a worker thread as a screening run makes it.
bench::RequestCost engineRequests(const HttpRequest& request, int count) {
    bench::RequestCost cost;
    std::thread([&] {
        const double cpuStart = bench::threadCpuSeconds();
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            if (HttpRequestEngine(request).body.empty()) std::abort();
        }
        cost.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count() / count;
        cost.cpuSeconds = (bench::threadCpuSeconds() - cpuStart) / count;
    }).join();
    return cost;
}

bench::RequestCost plainOnWorker(const bench::PlainRequest& request, int count) {
    bench::RequestCost cost;
    std::thread([&] { cost = bench::plainRequests(request, count); }).join();
    return cost;
}

bench::RequestCost best(const bench::RequestCost& a, const bench::RequestCost& b) {
    return a.wallSeconds <= b.wallSeconds ? a : b;
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const bench::ServiceProcess service(kFriends);  // before any thread of this process
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::filesystem::path runDir = std::filesystem::temp_directory_path() / ("velmo-road-" + std::to_string(getpid()));
    std::filesystem::create_directories(runDir);
    // As the program starts: with the built-in trace pass phrase, which no log.txt holds, so nothing is traced.
    RunSettings settings = RunSettings::fromEnvironment();
    settings.runDir = runDir;
    bench::NoDialogs dialogs;
    VelmoApplication velmo(settings, dialogs);
    velmo.show();
    runEventsFor(1000ms);  // start-up, and the window drawn once
    const QString shownCharacters = charactersShown(velmo.window());
    const double emptyWindowPeak = bench::peakMemoryMb();
    const double emptyWindowResident = bench::residentMemoryMb();

    // 1. The road: the QR confirmation is seen within a few milliseconds by a light timer.
    Program& program = velmo.program();
    ProgramState& state = program.state();
    double confirmedCpu = -1;
    Clock::time_point confirmedAt;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (confirmedCpu < 0 && state.session().scanConfirmed) {
            confirmedCpu = bench::processCpuSeconds();
            confirmedAt = Clock::now();
            watch.stop();
        }
    });
    watch.start();
    if (test::logInAndWait(program) != LoginResult::loggedIn) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const int friends = static_cast<int>(state.contacts().friendCount());
    QTreeView* friendList = velmo.window().controls().超级列表框_好友;
    if (confirmedCpu < 0 || !runEventsUntil([&] { return friendList->model()->rowCount() == friends; }, 10s)) {
        std::fprintf(stderr, "the friend list was not shown\n");
        return 1;
    }
    const double roadCpu = bench::processCpuSeconds() - confirmedCpu;
    const double roadSeconds = std::chrono::duration<double>(Clock::now() - confirmedAt).count();
    const double loggedInPeak = bench::peakMemoryMb();
    const double loggedInResident = bench::residentMemoryMb();

    // 2. One small request, webwxsendmsg to the file helper, by the engine and by plain libcurl.
    const SessionState session = state.session();
    const std::string url = session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" + session.passTicket;
    const std::string body = sendMessageBody(session, fromUtf8("你好"), "filehelper");
    const HttpRequest request{.url = url, .method = HttpMethod::post, .bodyText = body, .cookies = &state.cookieJar()};
    const bench::PlainRequest plainRequest{url, body, state.cookieJar().text()};
    bench::RequestCost engine{1e9, 0};
    bench::RequestCost plain{1e9, 0};
    for (int round = 0; round < kRounds; ++round) {
        engine = best(engine, engineRequests(request, kRequests));
        plain = best(plain, plainOnWorker(plainRequest, kRequests));
    }

    // 3. Idle: the window shown, the clock ticking, the sync loop waiting in synccheck.
    const std::int64_t checksBefore = state.session().syncCounter;
    const std::uint64_t connectionsBefore = connectionsOpened();
    const double idleCpuStart = bench::processCpuSeconds();
    runEventsFor(std::chrono::seconds(idleSeconds));
    const double idleCpu = bench::processCpuSeconds() - idleCpuStart;
    const std::int64_t checks = state.session().syncCounter - checksBefore;
    const std::uint64_t idleConnections = connectionsOpened() - connectionsBefore;
    program.shutdown();
    // Velmo itself, started again in the same folder (so it shows no update log), beside the floor.
    const QString programs = QCoreApplication::applicationDirPath();
    const bench::ProcessMemory velmoWindow = windowMemory(programs + QStringLiteral("/../velmo"), {}, runDir);
    const bench::ProcessMemory minimalWindow = windowMemory(programs + QStringLiteral("/minimal_window"), {}, runDir);
    const bench::ProcessMemory minimalSameCharacters =
        windowMemory(programs + QStringLiteral("/minimal_window"), {shownCharacters}, runDir);
    std::filesystem::remove_all(runDir);

    std::printf("login road, QR confirmation -> %d friends shown (whole process, service elsewhere):\n", friends);
    std::printf("  CPU %.3f s over %.2f s\n", roadCpu, roadSeconds);
    std::printf("memory of this process: empty window %.1f MB resident (peak %.1f MB); after the road %.1f MB resident, peak %.1f MB\n",
                emptyWindowResident, emptyWindowPeak, loggedInResident, loggedInPeak);
    std::printf("  the friends add %.1f MB resident, %.1f MB to the peak\n", loggedInResident - emptyWindowResident,
                loggedInPeak - emptyWindowPeak);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("the velmo program's empty window (started alone, no update log): %.1f MB resident, %.1f MB anonymous\n",
                velmoWindow.residentMb, velmoWindow.anonymousMb);
    std::printf("  a minimal Qt Widgets window in the same fonts: %.1f MB resident, %.1f MB anonymous; velmo %.2fx, %.2fx (goal <= 1.1x)\n",
                minimalWindow.residentMb, minimalWindow.anonymousMb, ratio(velmoWindow.residentMb, minimalWindow.residentMb),
                ratio(velmoWindow.anonymousMb, minimalWindow.anonymousMb));
    std::printf("  the same, also drawing velmo's %lld characters: %.1f MB resident, %.1f MB anonymous; velmo %.2fx, %.2fx\n",
                static_cast<long long>(shownCharacters.size()), minimalSameCharacters.residentMb,
                minimalSameCharacters.anonymousMb, ratio(velmoWindow.residentMb, minimalSameCharacters.residentMb),
                ratio(velmoWindow.anonymousMb, minimalSameCharacters.anonymousMb));
    std::printf("one webwxsendmsg, best of %d rounds of %d (engine on its kept connection, plain libcurl fresh):\n",
                kRounds, kRequests);
    std::printf("  engine        %.0f requests/s, %.2f ms each, CPU %.2f ms\n", 1 / engine.wallSeconds,
                engine.wallSeconds * 1000, engine.cpuSeconds * 1000);
    std::printf("  plain libcurl %.0f requests/s, %.2f ms each, CPU %.2f ms\n", 1 / plain.wallSeconds,
                plain.wallSeconds * 1000, plain.cpuSeconds * 1000);
    std::printf("  engine / plain libcurl: %.2fx per request, %.2fx CPU (goal <= 1.1x)\n",
                engine.wallSeconds / plain.wallSeconds, engine.cpuSeconds / plain.cpuSeconds);
    std::printf("idle over %d s with the sync loop running: CPU %.3f s = %.3f %%\n", idleSeconds, idleCpu,
                100 * idleCpu / idleSeconds);
    std::printf("  %llu connections opened = %.2f per minute (goal <= 0.2)\n",
                static_cast<unsigned long long>(idleConnections), idleConnections * 60.0 / idleSeconds);
    std::printf("  %lld synccheck requests; plain libcurl would spend %.3f s = %.3f %% on them\n",
                static_cast<long long>(checks), checks * plain.cpuSeconds, 100 * checks * plain.cpuSeconds / idleSeconds);
    return 0;
}
