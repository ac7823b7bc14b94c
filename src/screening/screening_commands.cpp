#include "screening/screening_commands.h"

#include "core/main_view.h"
#include "core/program_state.h"
#include "http/code_pages.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "screening/screening_run.h"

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
    running_ = true;
    view_.setCaption(Caption::按钮_开始群发, texts().stop);
    const bool screening = state_.screeningOptions().remarkZombies;
    screeningThread_.start([this, screening](std::stop_token stop) { run(std::move(stop), screening); });
}

void ScreeningCommands::run(std::stop_token stop, bool screening) {
    const ScreeningContext context{state_, view_, stop};
    const bool finished = screening ? screeningRun(context) : remarkAllFriends(context);
    if (!finished) return;  // whoever stopped the run has set the caption
    running_ = false;
    view_.setCaption(Caption::按钮_开始群发, texts().start);
}

void ScreeningCommands::stop() {
    screeningThread_.stop();
    if (!running_.exchange(false)) return;
    view_.setCaption(Caption::按钮_开始群发, texts().start);
    view_.showProgress(0, 0, std::nullopt);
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
