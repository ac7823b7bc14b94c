#include "screening/screening_commands.h"

#include <chrono>
#include <future>

#include "core/main_view.h"
#include "core/wait.h"
#include "core/zombie_count.h"
#include "core/program_state.h"
#include "http/code_pages.h"
#include "screening/remark_operations.h"
#include "screening/remark_names.h"
#include "screening/screening_context.h"
#include "screening/result_marks.h"
#include "screening/screening_run.h"

namespace velmo {
namespace {

constexpr int kJournalPollMilliseconds = 20;

struct RunTexts {
    Text start = fromUtf8("开始");
    Text stop = fromUtf8("停止");
    Text pause = fromUtf8("暂停");
    Text resume = fromUtf8("继续");
    Text goOnQuestion = fromUtf8("继续上次未完成的检测？");
    Text startAgain = fromUtf8("重新开始");
    Text sessionGone = fromUtf8("登录已断开，请先重新扫码登录");
    Text restored = fromUtf8("继续上次的检测：已判定的好友不再发送，共");
    Text people = fromUtf8("人");
};

const RunTexts& texts() {
    static const RunTexts all;
    return all;
}

}  // namespace

ScreeningCommands::ScreeningCommands(ProgramState& state, MainView& view) : state_(state), view_(view) {}

void ScreeningCommands::toggleRun() {
    if (running_) {
        stop();
    } else {
        startRun();
    }
}

void ScreeningCommands::startRun() {
    if (running_) return;
    // Nothing can be sent in a session the service ended; a run would only fail friend after friend.
    if (state_.sessionEnded()) {
        view_.setStatusText(1, texts().sessionGone);
        return;
    }
    const bool screening = state_.screeningOptions().remarkZombies;
    bool resuming = false;
    if (screening && !brokenOff_) {
        if (readingJournal_) return;
        brokenOff_ = journaledRun();
        if (running_ || state_.sessionEnded()) return;  // the window kept working meanwhile
    }
    if (screening && brokenOff_) {
        const std::optional<bool> goOn = askToResume();
        if (!goOn) return;
        resuming = *goOn;
        RunJournalPort& journal = state_.runJournal();
        journal.runResumed(journalRunId_);
        if (resuming) {
            const int judged = brokenOff_->restoreInto(state_);
            if (journalRunId_ != 0) listRestoredZombies();
            view_.setStatusText(1, texts().restored + std::to_string(judged) + texts().people);
        } else {
            journal.runEnded(RunEnd::abandoned);
            // The zombies of the old run were kept for it; a new run finds them anew.
            state_.zombieRows().clear();
            state_.setRemarkSequence(1);
        }
        brokenOff_.reset();
        journalRunId_ = 0;
    }
    running_ = true;
    screeningRunning_ = screening;
    view_.setCaption(Caption::按钮_开始群发, texts().stop);
    screeningThread_.start(
        [this, screening, resuming](std::stop_token stop) { run(std::move(stop), screening, resuming); });
}

std::optional<bool> ScreeningCommands::askToResume() {
    const int choice = view_.askChoice(texts().goOnQuestion, {texts().resume, texts().startAgain});
    if (choice < 0) return std::nullopt;
    return choice == 0;
}

std::optional<BrokenOffRun> ScreeningCommands::journaledRun() {
    readingJournal_ = true;
    const SessionState session = state_.session();
    std::future<std::optional<UnfinishedRun>> reading =
        std::async(std::launch::async, [&journal = state_.runJournal(), account = RunAccount{session.selfNickName, session.uin}] {
            return journal.unfinishedRun(account);
        });
    while (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        waitWithEvents(kJournalPollMilliseconds);
    }
    readingJournal_ = false;
    const std::optional<UnfinishedRun> run = reading.get();
    if (!run) return std::nullopt;
    journalRunId_ = run->id;
    return BrokenOffRun::fromJournal(run->friends);
}

void ScreeningCommands::listRestoredZombies() {
    const std::vector<ContactRecord> friends = state_.contacts().friends();
    const std::vector<Text> results = state_.friendRows().column(ProgramState::kResultColumn);
    ListTable& zombies = state_.zombieRows();
    zombies.clear();
    int count = 0;
    for (std::size_t i = 0; i < friends.size() && i < results.size(); ++i) {
        if (results[i] != resultMarks().zombie) continue;
        count = zombies.appendNumberedRow({friends[i].nickName, zombieRemarkName(count + 1)}, false);
    }
    state_.setRemarkSequence(count + 1);
    view_.setCaption(Caption::标签_僵尸粉数量, zombieCountCaption(count));
}

void ScreeningCommands::run(std::stop_token stop, bool screening, bool resuming) {
    const ScreeningContext context{state_, view_, stop};
    const bool finished = screening ? screeningRun(context, resuming ? RunStart::resume : RunStart::fresh)
                                    : remarkAllFriends(context);
    if (!finished) return;  // whoever stopped the run has set the caption
    if (screening) state_.runJournal().runEnded(RunEnd::finished);
    running_ = false;
    view_.setCaption(Caption::按钮_开始群发, texts().start);
}

void ScreeningCommands::stop(RunEnd how) {
    screeningThread_.stop();
    if (!running_.exchange(false)) return;
    if (screeningRunning_) state_.runJournal().runEnded(how);
    view_.setCaption(Caption::按钮_开始群发, texts().start);
    view_.showProgress(0, 0, std::nullopt);
}

void ScreeningCommands::breakOff() {
    const bool screeningWasRunning = running_ && screeningRunning_;
    stop(RunEnd::sessionEnded);
    if (!screeningWasRunning) return;
    // The friend in flight got its text, but its notice may be lost with the session: not judged.
    const SendJob inFlight = state_.currentSendJob();
    const int row = inFlight.rowNumber - 1;
    ListTable& rows = state_.friendRows();
    if (row >= 0 && rows.ticked(row) && rows.cell(row, ProgramState::kResultColumn) == resultMarks().fan) {
        rows.setCell(row, ProgramState::kResultColumn, {});
    }
    brokenOff_ = BrokenOffRun::capture(state_);
}

void ScreeningCommands::forgetBrokenOffRun() {
    if (!brokenOff_) return;
    brokenOff_.reset();
    state_.runJournal().runEnded(RunEnd::abandoned);
}

void ScreeningCommands::togglePause() {
    // Goes by the caption: a failure countdown on the sync thread may have let the flag go meanwhile.
    pauseShown_ = !pauseShown_;
    state_.setScreeningPaused(pauseShown_);
    view_.setCaption(Caption::按钮_暂停群发, pauseShown_ ? texts().resume : texts().pause);
}

void ScreeningCommands::resetPause() {
    pauseShown_ = false;
    state_.setScreeningPaused(false);
    view_.setCaption(Caption::按钮_暂停群发, texts().pause);
}

void ScreeningCommands::onRemarkZombiesOption(bool ticked) {
    if (ticked) view_.setChecked(CheckBox::选择框_备注所有, false);
}

void ScreeningCommands::onRemarkAllOption(bool ticked) {
    if (ticked) view_.setChecked(CheckBox::选择框_备注僵尸粉, false);
}

}  // namespace velmo
