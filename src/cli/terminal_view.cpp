#include "cli/terminal_view.h"

#include <unistd.h>

#include <cerrno>

#include "cli/progress_line.h"
#include "cli/terminal_output.h"
#include "cli/terminal_qr.h"
#include "core/program_state.h"
#include "core/worker.h"
#include "session/login_status.h"
#include "session/qr_login.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

// A line typed on standard input; nothing at its end or when an interrupt came.
std::optional<std::string> typedLine(bool& ended) {
    std::string line;
    for (char c = 0;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        ended = got == 0;
        if (got <= 0) return std::nullopt;  // an interrupt (no restart), or the end
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

TerminalView::TerminalView(TerminalOutput& output, QuestionAnswers answers)
    : output_(output), answers_(std::move(answers)) {}

bool TerminalView::declined() const {
    std::lock_guard lock(mutex_);
    return declined_;
}

bool TerminalView::unanswered() const {
    std::lock_guard lock(mutex_);
    return unanswered_;
}

Text TerminalView::lastStatus() const {
    std::lock_guard lock(mutex_);
    return lastStatus_;
}

void TerminalView::setStatusText(StatusPart part, const Text& text) {
    // The running-time clock is the window's; a worker told to stop says nothing more.
    if (part != StatusPart::message || text.empty() || currentWorkerStopToken().stop_requested()) return;
    if (watcher_) watcher_(text);
    Text shown = text;
    if (text == loginStepText(LoginStep::ready) && state_ != nullptr) {
        shown += fromUtf8("：") + state_->session().selfNickName;
    }
    std::lock_guard lock(mutex_);
    if (shown == lastStatus_) return;
    lastStatus_ = shown;
    // On a terminal the bar names what the run does; elsewhere each text is a line, one per friend sent to.
    if (total_ > 0 && output_.terminal()) {
        redrawProgress();
    } else {
        output_.line(toUtf8(shown));
    }
}

void TerminalView::showProgress(int done, int total, std::optional<int> secondsLeft) {
    if (currentWorkerStopToken().stop_requested()) return;
    std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
    secondsLeft_ = secondsLeft;
    if (total == 0) {
        output_.redraw({});
    } else {
        redrawProgress();
    }
}

void TerminalView::redrawProgress() {
    output_.redraw(progressLine(done_, total_, secondsLeft_, lastStatus_, output_.columns() - 1));
}

void TerminalView::showMessage(const Text& text) {
    if (!text.empty()) output_.error(toUtf8(text));
}

bool TerminalView::askOkCancel(const Text& text) { return askChoice(text, {fromUtf8("确定"), fromUtf8("取消")}) == 0; }

int TerminalView::askChoice(const Text& text, const std::vector<Text>& buttons, const Text& title) {
    if (!title.empty()) output_.line("【" + toUtf8(title) + "】");
    output_.line(toUtf8(text));
    int chosen = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!answers_.choose.empty() && buttons[i] == answers_.choose) chosen = static_cast<int>(i);
    }
    const bool yesNo = buttons.size() == 2;
    if (chosen < 0 && yesNo && answers_.yes) chosen = 0;
    bool ended = false;
    if (chosen >= 0) {
        output_.line("> " + toUtf8(buttons[static_cast<std::size_t>(chosen)]));
    } else if (yesNo) {
        output_.prompt(toUtf8(buttons[0]) + "？[y/N] ");
        const auto typed = typedLine(ended);
        chosen = typed && (*typed == "y" || *typed == "Y" || *typed == "yes") ? 0 : 1;
    } else {
        std::string menu;
        for (std::size_t i = 0; i < buttons.size(); ++i) menu += std::to_string(i + 1) + ") " + toUtf8(buttons[i]) + "  ";
        output_.prompt(menu + "[1-" + std::to_string(buttons.size()) + "] ");
        const auto typed = typedLine(ended);
        const int number = typed && typed->size() == 1 ? (*typed)[0] - '0' : 0;
        chosen = number >= 1 && number <= static_cast<int>(buttons.size()) ? number - 1 : -1;
    }
    if (ended) output_.line({});
    // The last button of every question is the one that goes back.
    std::lock_guard lock(mutex_);
    unanswered_ = unanswered_ || ended;
    declined_ = declined_ || ended || chosen < 0 || chosen == static_cast<int>(buttons.size()) - 1;
    return chosen;
}

void TerminalView::showQrWindow(const Bytes&) {
    if (state_ == nullptr) return;
    // The code is drawn from the link the service's picture encodes: a terminal shows no picture.
    const std::string link = qrLoginLink(state_->session().loginUuid);
    for (const std::string& line : qrHalfBlockLines(link, output_.terminal())) output_.line(line);
    output_.line(link);
}

}  // namespace velmo
