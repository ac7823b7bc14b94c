#include "screening/screening_commands.h"

#include "core/main_view.h"
#include "core/program_state.h"
#include "http/code_pages.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "screening/screening_run.h"
#include "screening/text_sender.h"

namespace velmo {
namespace {

struct RunTexts {
    Text start = fromUtf8("开始");
    Text stop = fromUtf8("停止");
    Text pause = fromUtf8("暂停");
    Text resume = fromUtf8("继续");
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
    const bool screening = state_.screeningOptions().remarkZombies;
    // A run that sends nothing would clear every tick and call every friend a fan.
    if (screening && sendableLines(state_.massMessageLines()).empty()) {
        view_.setStatusText(1, nothingToSendText());
        return;
    }
    running_ = true;
    view_.setCaption(Caption::按钮_开始群发, texts().stop);
    screeningThread_.start([this, screening](std::stop_token stop) { run(std::move(stop), screening); });
}

void ScreeningCommands::run(std::stop_token stop, bool screening) {
    const ScreeningContext context{state_, view_, stop};
    if (screening) {
        screeningRun(context);
    } else {
        remarkAllFriends(context);
    }
    // Ended by "停止" (whoever stopped it has set the caption), or at its end, or because nothing was left to send.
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
