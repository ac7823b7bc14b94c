#include "screening/screening_commands.h"

#include "core/main_view.h"
#include "core/program_state.h"
#include "http/code_pages.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "screening/result_marks.h"
#include "screening/run_confirmation.h"
#include "screening/screening_run.h"
#include "screening/text_sender.h"

namespace velmo {
namespace {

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
    Text cancel = fromUtf8("取消");
    Text noInterval = fromUtf8("请先填写操作间隔（毫秒）");
    Text noFailurePause = fromUtf8("请先填写失败暂停（秒）");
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
    const ScreeningOptions options = state_.screeningOptions();
    if (options.sendInterval.empty() || options.failurePause.empty()) {
        view_.setStatusText(1, options.sendInterval.empty() ? texts().noInterval : texts().noFailurePause);
        return;
    }
    const bool screening = options.remarkZombies;
    // A run that sends nothing would clear every tick and call every friend a fan.
    if (screening && sendableLines(state_.massMessageLines()).empty()) {
        view_.setStatusText(1, nothingToSendText());
        return;
    }
    bool resuming = false;
    int judged = 0;
    if (screening && brokenOff_) {
        const std::optional<bool> goOn = askToResume();
        if (!goOn) return;
        resuming = *goOn;
        // Shown before the start is confirmed, so the count asked about leaves them out; asked again, the same.
        if (resuming) judged = brokenOff_->restoreInto(state_);
    }
    if (!confirmStart(screening, resuming)) return;
    if (screening && brokenOff_) {
        if (resuming) {
            view_.setStatusText(1, texts().restored + std::to_string(judged) + texts().people);
        } else {
            // The zombies of the old run were kept for it; a new run finds them anew.
            state_.zombieList().clear();
            state_.setRemarkSequence(1);
        }
        brokenOff_.reset();
    }
    running_ = true;
    screeningRunning_ = screening;
    view_.setCaption(Caption::按钮_开始群发, texts().stop);
    screeningThread_.start(
        [this, screening, resuming](std::stop_token stop) { run(std::move(stop), screening, resuming); });
}

bool ScreeningCommands::confirmStart(bool screening, bool resuming) {
    const ListTable& rows = state_.friendRows();
    int friends = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        // Going on, the zombies found before the break stay ticked but get no text.
        friends += rows.ticked(row) && (!resuming || rows.cell(row, ProgramState::kResultColumn).empty()) ? 1 : 0;
    }
    const int interval = leadingNumber(state_.screeningOptions().sendInterval);
    const Text question = screening ? screeningRunQuestion(friends, interval) : remarkAllQuestion(friends);
    return view_.askChoice(question, {texts().start, texts().cancel}) == 0;
}

std::optional<bool> ScreeningCommands::askToResume() {
    const int choice = view_.askChoice(texts().goOnQuestion, {texts().resume, texts().startAgain});
    if (choice < 0) return std::nullopt;
    return choice == 0;
}

void ScreeningCommands::run(std::stop_token stop, bool screening, bool resuming) {
    const ScreeningContext context{state_, view_, stop};
    if (screening) {
        screeningRun(context, resuming ? RunStart::resume : RunStart::fresh);
    } else {
        remarkAllFriends(context);
    }
    // Ended by "停止" or the end of the session (whoever stopped it has set the caption), or at its end,
    // or because nothing was left to send.
    if (context.stopped()) return;
    running_ = false;
    view_.showProgress(0, 0, std::nullopt);
    view_.setCaption(Caption::按钮_开始群发, texts().start);
}

void ScreeningCommands::stop() {
    screeningThread_.stop();
    if (!running_.exchange(false)) return;
    view_.setCaption(Caption::按钮_开始群发, texts().start);
    view_.showProgress(0, 0, std::nullopt);
}

void ScreeningCommands::breakOff() {
    const bool screeningWasRunning = running_ && screeningRunning_;
    stop();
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

void ScreeningCommands::togglePause() {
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
