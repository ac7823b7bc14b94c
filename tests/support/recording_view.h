// A MainView for core tests: it records what the core asked to show.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/main_view.h"

namespace velmo::test {

// Every call is recorded under one mutex, so core code on worker threads and the test thread can
// use the view at once. Scripted answers are taken from the front of their queues; once a queue is
// empty, a fixed default answer is returned.
class RecordingView : public MainView {
public:
    void setWindowCaption(const Text& caption) override {
        std::lock_guard lock(mutex_);
        windowCaption_ = caption;
    }
    void setCaption(Caption control, const Text& caption) override {
        std::lock_guard lock(mutex_);
        captions_[control] = caption;
    }
    void setChecked(CheckBox control, bool checked) override {
        std::lock_guard lock(mutex_);
        checks_[control] = checked;
    }
    // A box that was never set reads as unchecked.
    bool checked(CheckBox control) const {
        std::lock_guard lock(mutex_);
        const auto found = checks_.find(control);
        return found != checks_.end() && found->second;
    }
    void setHeadImage(const Bytes& picture) override {
        std::lock_guard lock(mutex_);
        headImage_ = picture;
    }
    void setStatusText(StatusPart part, const Text& text) override {
        std::lock_guard lock(mutex_);
        status_[part] = text;
        // A text equal to the one just before it is not added again: "A", "A", "B", "A" records A,
        // B, A.
        if (statusHistory_[part].empty() || statusHistory_[part].back() != text) statusHistory_[part].push_back(text);
    }
    // Only the latest done and total are kept; the third argument is ignored.
    void showProgress(int done, int total, std::optional<int>) override {
        std::lock_guard lock(mutex_);
        progress_ = {done, total};
    }
    // Rows shown one by one are not recorded.
    void showFriendRow(int) override {}
    void showMessage(const Text& text) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(text);
    }
    bool askOkCancel(const Text& text) override {
        std::lock_guard lock(mutex_);
        questions_.push_back(text);
        // With no scripted answer left, the box answers Cancel.
        if (okCancelAnswers_.empty()) return false;
        const bool ok = okCancelAnswers_.front();
        okCancelAnswers_.pop_front();
        return ok;
    }
    int askChoice(const Text& text, const std::vector<Text>& buttons, const Text& = {}) override {
        // Runs before the lock is taken, so the callback may call the view's other methods without
        // deadlocking on the non-recursive mutex. The callback is read without the lock, which is
        // why it must be set before any asking starts.
        if (whileAsking_) whileAsking_();  // as long as the user takes to decide
        std::lock_guard lock(mutex_);
        questions_.push_back(text);
        choiceButtons_.push_back(buttons);
        // With no scripted choice left, the box answers with the first button.
        if (choiceAnswers_.empty()) return 0;
        const int choice = choiceAnswers_.front();
        choiceAnswers_.pop_front();
        return choice;
    }
    std::optional<Text> askText(const Text& title, const Text&, const Text&) override {
        // Only the title is recorded. An empty script, or a scripted nullopt, answers as Cancel.
        std::lock_guard lock(mutex_);
        questions_.push_back(title);
        if (answers_.empty()) return std::nullopt;
        std::optional<Text> answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void showUpdateLogModal() override {
        std::lock_guard lock(mutex_);
        ++updateLogShown_;
    }
    void showQrWindow(const Bytes& picture) override {
        std::lock_guard lock(mutex_);
        qrPicture_ = picture;
        qrWindowOpen_ = true;
    }
    void closeQrWindow() override {
        std::lock_guard lock(mutex_);
        // Only the open flag is cleared; the last picture stays.
        qrWindowOpen_ = false;
    }

    Text windowCaption() const {
        std::lock_guard lock(mutex_);
        return windowCaption_;
    }
    Text caption(Caption control) const {
        std::lock_guard lock(mutex_);
        // A control that was never given a caption reads as empty text.
        const auto found = captions_.find(control);
        return found == captions_.end() ? Text() : found->second;
    }
    Text status(StatusPart part) const {
        std::lock_guard lock(mutex_);
        const auto found = status_.find(part);
        return found == status_.end() ? Text() : found->second;
    }
    // Every text a part has shown, in order, a repeat of the text before it left out.
    std::vector<Text> statusHistory(StatusPart part) const {
        std::lock_guard lock(mutex_);
        const auto found = statusHistory_.find(part);
        return found == statusHistory_.end() ? std::vector<Text>() : found->second;
    }
    std::pair<int, int> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<Text> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<Text> questions() const {
        std::lock_guard lock(mutex_);
        return questions_;
    }
    // What the next input boxes answer; nothing stands for "cancel".
    void answerNextQuestions(std::deque<std::optional<Text>> answers) {
        std::lock_guard lock(mutex_);
        // Replaces whatever was left of the earlier script rather than adding to it; the two
        // answer setters below do the same.
        answers_ = std::move(answers);
    }
    // What the next OK/Cancel boxes answer (true: OK); Cancel once the script is used up.
    void answerNextOkCancel(std::deque<bool> answers) {
        std::lock_guard lock(mutex_);
        okCancelAnswers_ = std::move(answers);
    }
    // What the next choice boxes answer (a button's index, -1 for none); the first button once the script is used up.
    void answerNextChoices(std::deque<int> answers) {
        std::lock_guard lock(mutex_);
        choiceAnswers_ = std::move(answers);
    }
    // Runs while each choice box is open, on the asking thread; set before the asking starts.
    void whileAsking(std::function<void()> deciding) { whileAsking_ = std::move(deciding); }
    std::vector<std::vector<Text>> choiceButtons() const {
        std::lock_guard lock(mutex_);
        return choiceButtons_;
    }
    int updateLogShown() const {
        std::lock_guard lock(mutex_);
        return updateLogShown_;
    }

private:
    // Mutable so that the const getters can lock it too.
    mutable std::mutex mutex_;
    Text windowCaption_;
    std::map<Caption, Text> captions_;
    std::map<CheckBox, bool> checks_;
    Bytes headImage_;
    std::map<StatusPart, Text> status_;
    std::map<StatusPart, std::vector<Text>> statusHistory_;
    int updateLogShown_ = 0;
    // Reads as {0, 0} until the first call to showProgress.
    std::pair<int, int> progress_;
    std::vector<Text> messages_;
    std::vector<Text> questions_;
    std::deque<std::optional<Text>> answers_;
    std::deque<bool> okCancelAnswers_;
    std::deque<int> choiceAnswers_;
    std::vector<std::vector<Text>> choiceButtons_;
    std::function<void()> whileAsking_;
    Bytes qrPicture_;
    bool qrWindowOpen_ = false;
};

}  // namespace velmo::test
