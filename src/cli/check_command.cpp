#include "cli/check_command.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <mutex>
#include <set>

#include "app/program.h"
#include "cli/interrupts.h"
#include "cli/output_file.h"
#include "cli/run_report.h"
#include "cli/terminal_output.h"
#include "cli/terminal_view.h"
#include "contacts/exports.h"
#include "contacts/friend_list_view.h"
#include "contacts/name_list_import.h"
#include "core/send_limits.h"
#include "core/wait.h"
#include "screening/mass_messages.h"
#include "screening/text_sender.h"
#include "text/code_pages.h"
#include "text/text_files.h"

namespace velmo {
namespace {

constexpr int kWatchMilliseconds = 100;

// What the command line names, read before anything is sent; a reason when it cannot be used.
struct Inputs {
    std::optional<std::vector<Text>> texts;
    std::set<Text> only;  // nicknames; empty: every friend
    std::string problem;
};

Inputs readInputs(const CheckArguments& arguments) {
    Inputs inputs;
    if (!arguments.textsFile.empty()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(arguments.textsFile, error)) {
            inputs.problem = arguments.textsFile + ": no such file / 文件不存在";
            return inputs;
        }
        inputs.texts = massMessageLinesOf(fileTextToGbk(readFileBytes(arguments.textsFile)));
    }
    if (!arguments.onlyFile.empty()) {
        const NameList list = readNameList(arguments.onlyFile);
        if (list.problem != NameListProblem::none) {
            inputs.problem = arguments.onlyFile + ": " + toUtf8(nameListProblemText(list.problem));
            return inputs;
        }
        for (const auto& row : list.rows) inputs.only.insert(row[1]);
    }
    return inputs;
}

ExitStatus loginFailureStatus(LoginResult result) {
    switch (result) {
        case LoginResult::refused:
        case LoginResult::loginIdRefused:
        case LoginResult::noSession:
        case LoginResult::notLoggedIn: return kServiceRefused;
        case LoginResult::cancelled:
        case LoginResult::stopped: return kUserStopped;
        default: return kOtherFailure;
    }
}

// Ticks the friends the name list names and no others; how many.
int tickOnly(ProgramState& state, const std::set<Text>& names) {
    toggleAllFriends(state, false);
    int ticked = 0;
    const std::vector<ContactRecord> friends = state.contacts().friends();
    for (std::size_t row = 0; row < friends.size(); ++row) {
        if (!names.contains(friends[row].nickName)) continue;
        state.friendRows().setTicked(static_cast<int>(row), true);
        ++ticked;
    }
    return ticked;
}

// Set once the main thread's event loop has ended: nothing more will be answered there.
std::atomic<bool> mainLoopEnded{false};

// Runs `work` on the main thread and returns its answer; the calling thread waits for it.
template <class Work>
auto onMain(Work work) -> decltype(work()) {
    using Answer = decltype(work());
    if constexpr (std::is_void_v<Answer>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::BlockingQueuedConnection);
    } else {
        Answer answer{};
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&answer, &work] { answer = work(); },
                                  Qt::BlockingQueuedConnection);
        return answer;
    }
}

// Waits until the main thread has given its answer; false when its event loop ended first.
template <class Answer>
bool answered(const std::future<Answer>& future) {
    while (future.wait_for(std::chrono::milliseconds(kWatchMilliseconds)) != std::future_status::ready) {
        if (mainLoopEnded) return false;
    }
    return true;
}

class CheckCommand {
public:
    CheckCommand(const CheckArguments& arguments, TerminalOutput& output, Interrupts& interrupts)
        : arguments_(arguments),
          output_(output),
          interrupts_(interrupts),
          view_(output, {.yes = arguments.yes, .choose = chosenGoOn(arguments.goOn)}),
          program_(RunSettings::fromEnvironment(), view_) {
        view_.attach(program_.state());
    }

    // The road as a user would take it, on a thread of its own: the program's commands run on the main
    // thread, whose event loop carries their answers, as the window's does.
    ExitStatus run() {
        const Inputs inputs = readInputs(arguments_);
        if (!inputs.problem.empty()) return fail(inputs.problem);
        // Shared with the program's callbacks, which may come after this thread has gone on.
        const auto startedUp = std::make_shared<std::promise<void>>();
        onMain([&] {
            program_.whenStartedUp([startedUp] { startedUp->set_value(); });
            program_.startUp();
        });
        if (!answered(startedUp->get_future())) return kDone;  // an update took over
        ProgramState& state = program_.state();
        watchForLimits(state.screeningOptions().limits);
        if (inputs.texts) state.setMassMessageLines(*inputs.texts);
        // Refused before the login, not after it: nothing could be sent.
        if (sendableLines(state.massMessageLines()).empty()) return fail(toUtf8(nothingToSendText()));
        state.updateScreeningOptions([this](ScreeningOptions& options) {
            if (arguments_.intervalMs) options.sendInterval = std::to_string(*arguments_.intervalMs);
            options.remarkZombies = true;  // the screening run, not remark-all
            options.remarkAll = false;
            options.remarkWhileSending = false;
            options.giveZombieRemarks = arguments_.remark;
        });
        ScreeningCommands& screening = program_.screening();
        onMain([this, &screening] {
            interrupts_.onInterrupt([this, &screening] {
                if (screening.running()) {
                    screening.toggleRun();  // says how far it got
                } else {
                    program_.logOut();
                }
            });
        });

        const auto loggedIn = std::make_shared<std::promise<LoginResult>>();
        std::future<LoginResult> login = loggedIn->get_future();
        onMain([&] { program_.scanLoginClicked([loggedIn](LoginResult result) { loggedIn->set_value(result); }); });
        // A reader that went away (`| head`) wants no more: nothing is started for it.
        if (!answered(login) || interrupts_.interrupted() || output_.stdoutClosed()) return kUserStopped;
        if (onMain([this] { return view_.declined(); })) return declinedStatus();
        const LoginResult result = login.get();
        if (result != LoginResult::loggedIn) return failWith(loginFailureStatus(result));
        if (!inputs.only.empty() && onMain([&] { return tickOnly(state, inputs.only); }) == 0) {
            return fail("--only: no friend of the list is in the friend list / 名单中的好友都不在好友列表里");
        }

        onMain([&screening] { screening.startRun(); });
        // The start reads the journal first; the questions and the run follow.
        while (onMain([&screening] { return screening.starting(); })) waitFor(kWatchMilliseconds);
        if (!screening.running()) {
            if (interrupts_.interrupted()) return kUserStopped;
            if (limitReached()) return failWith(kLimitReached);
            if (onMain([this] { return view_.declined(); })) return declinedStatus();
            return failWith(state.sessionEnded() ? kServiceRefused : kOtherFailure);
        }
        while (screening.running()) {
            waitFor(kWatchMilliseconds);
            // The run stops as on Ctrl+C, quietly. A script is told of a cool-down rather than kept waiting
            // through it; the next check goes on.
            if (output_.stdoutClosed() || limitReached()) {
                onMain([&screening] {
                    if (screening.running()) screening.toggleRun();
                });
            }
        }
        const ExitStatus status = limitReached()                                         ? kLimitReached
                                  : interrupts_.interrupted() || output_.stdoutClosed() ? kUserStopped
                                  : state.sessionEnded()                                ? kServiceRefused
                                                                                        : kDone;
        if (!writeResults()) return kOtherFailure;
        return status == kServiceRefused || status == kLimitReached ? failWith(status) : status;
    }

    // Main thread, once the road's thread has ended.
    ~CheckCommand() {
        interrupts_.onInterrupt(nullptr);
        program_.shutdown();
    }

private:
    static Text chosenGoOn(CheckArguments::GoOn goOn) {
        switch (goOn) {
            case CheckArguments::GoOn::resume: return fromUtf8("继续");
            case CheckArguments::GoOn::restart: return fromUtf8("重新开始");
            case CheckArguments::GoOn::ask: break;
        }
        return {};
    }

    // No to a question is the user stopping; a question nobody could answer is a script's mistake.
    ExitStatus declinedStatus() {
        if (!onMain([this] { return view_.unanswered(); })) return kUserStopped;
        return fail("a question needs an answer: use --yes, --resume or --restart / 需要回答问题：请用 --yes、--resume 或 --restart");
    }

    ExitStatus fail(const std::string& reason) {
        output_.error(reason);
        return kOtherFailure;
    }

    // The status with the reason the program gave: the limit reached, or what it said last.
    ExitStatus failWith(ExitStatus status) {
        const Text limit = limitText();
        output_.error(toUtf8(limit.empty() ? onMain([this] { return view_.lastStatus(); }) : limit));
        return status;
    }

    // The day's cap or a cool-down, said by the run on its own thread, ends the check.
    void watchForLimits(const SendLimits& limits) {
        view_.watchStatus([this, cap = dailyCapReachedText(limits.dailyCap),
                           coolDown = coolDownText(limits.coolDownMinutes)](const Text& text) {
            if (text != cap && text != coolDown) return;
            std::lock_guard lock(limitMutex_);
            limitText_ = text;
        });
    }
    Text limitText() const {
        std::lock_guard lock(limitMutex_);
        return limitText_;
    }
    bool limitReached() const { return !limitText().empty(); }

    bool writeResults() {
        ProgramState& state = program_.state();
        bool written = true;
        if (!arguments_.csvFile.empty()) {
            written = writeOutputFile(arguments_.csvFile,
                                      friendSheetText(state.contacts().friends(),
                                                      state.friendRows().column(ProgramState::kResultColumn),
                                                      state.zombieList(), state.evidence()),
                                      output_);
        }
        if (arguments_.jsonFile.empty()) return written;
        // The run as the journal keeps it, so that "history ID --json" tells the same; every verdict is in first.
        RunJournal& journal = program_.journal();
        journal.awaitWrites();
        const auto runs = journal.read([](QSqlDatabase& database) { return readRunSummaries(database); });
        if (runs.empty()) {
            output_.error("--json: 检测记录 velmo.db 无法读取，结果未能写出 / the journal velmo.db cannot be read");
            return false;
        }
        const long long id = runs.front().id;
        const auto friends = journal.read([id](QSqlDatabase& database) { return readRunFriends(database, id); });
        const auto reach = journal.read([](QSqlDatabase& database) { return readRunReach(database); });
        const auto found = reach.find(id);
        return writeOutputFile(arguments_.jsonFile,
                               runJson(runs.front(), found == reach.end() ? RunReach{} : found->second, friends), output_) &&
               written;
    }

    const CheckArguments& arguments_;
    TerminalOutput& output_;
    Interrupts& interrupts_;
    mutable std::mutex limitMutex_;
    Text limitText_;  // the limit that ended the check; "" while none has
    TerminalView view_;
    Program program_;
};

}  // namespace

ExitStatus runCheckCommand(const CheckArguments& arguments, TerminalOutput& output, Interrupts& interrupts) {
    CheckCommand command(arguments, output, interrupts);
    ExitStatus status = kOtherFailure;
    std::thread road([&] {
        status = command.run();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    // The event loop also ends when an update takes over: the road hears it and ends too.
    mainLoopEnded = true;
    road.join();
    return status;
}

}  // namespace velmo
