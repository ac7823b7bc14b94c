// A view that shows nothing: the window is not part of what is measured.
#pragma once

#include "core/main_view.h"

namespace velmo::bench {

// Stands for the main window in a benchmark: each setter drops what it is given and each question
// returns at once, so nothing waits for a user.
class NoWindow : public MainView {
public:
    void setWindowCaption(const Text&) override {}
    void setCaption(Caption, const Text&) override {}
    void setChecked(CheckBox, bool) override {}
    void setHeadImage(const Bytes&) override {}
    void setStatusText(StatusPart, const Text&) override {}
    void showProgress(int, int, std::optional<int>) override {}
    void showFriendRow(int) override {}
    void showMessage(const Text&) override {}
    // Each question answers as cancelled: false here, -1 for a choice and no text for askText.
    bool askOkCancel(const Text&) override { return false; }
    int askChoice(const Text&, const std::vector<Text>&, const Text& = {}) override { return -1; }
    std::optional<Text> askText(const Text&, const Text&, const Text&) override { return std::nullopt; }
    void showUpdateLogModal() override {}
    void showQrWindow(const Bytes&) override {}
    void closeQrWindow() override {}
};

}  // namespace velmo::bench
