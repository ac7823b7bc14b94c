// The terminal's face of the program, in place of the window: status texts as
// lines, the run's progress as a bar redrawn in place (plain lines when not on
// a terminal), the QR code in half-block characters, and the window's
// questions as y/N questions on the keyboard, or answered by the command line.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/main_view.h"

namespace velmo {

class ProgramState;
class TerminalOutput;

struct QuestionAnswers {
    bool yes = false;     // every yes/no question answered yes
    Text choose;          // the button picked, unasked, wherever a question offers it
};

class TerminalView final : public MainView {
public:
    TerminalView(TerminalOutput& output, QuestionAnswers answers);

    // The state the QR code's link, the profile's name and the friend names are read from.
    void attach(const ProgramState& state) { state_ = &state; }
    // The user said no, or cancelled, to a question.
    bool declined() const;
    // A question found nothing to read its answer from (standard input at its end).
    bool unanswered() const;
    // The last status text: on failure it says why.
    Text lastStatus() const;
    // Hears every status text of the program's, on the thread that says it.
    void watchStatus(std::function<void(const Text&)> watcher) { watcher_ = std::move(watcher); }

    void setWindowCaption(const Text&) override {}
    void setCaption(Caption, const Text&) override {}
    void setHeadImage(const Bytes&) override {}
    void setChecked(CheckBox, bool) override {}
    void setStatusText(StatusPart part, const Text& text) override;
    void showProgress(int done, int total, std::optional<int> secondsLeft) override;
    void showFriendRow(int) override {}
    void showMessage(const Text& text) override;
    bool askOkCancel(const Text& text) override;
    int askChoice(const Text& text, const std::vector<Text>& buttons, const Text& title = {}) override;
    std::optional<Text> askText(const Text&, const Text&, const Text&) override { return std::nullopt; }
    void showUpdateLogModal() override {}
    void showQrWindow(const Bytes& picture) override;
    void closeQrWindow() override {}

private:
    void redrawProgress();  // mutex held

    TerminalOutput& output_;
    const QuestionAnswers answers_;
    const ProgramState* state_ = nullptr;
    std::function<void(const Text&)> watcher_;
    mutable std::mutex mutex_;
    Text lastStatus_;
    int done_ = 0;
    int total_ = 0;
    std::optional<int> secondsLeft_;
    bool declined_ = false;
    bool unanswered_ = false;
};

}  // namespace velmo
