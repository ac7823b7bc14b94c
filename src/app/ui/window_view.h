// Shows what the core reports in the real windows. Calls from workers are
// queued to the GUI thread, where they run a few times a second, the latest
// state of each control winning; if the window is gone by then they are dropped.
#pragma once

#include <QPointer>

#include <atomic>
#include <functional>

#include "core/main_view.h"

class QLabel;
class QWidget;

namespace velmo {

class Dialogs;
class GuiThreadQueue;
class MainWindow;
class QrCodeWindow;

class WindowView final : public MainView {
public:
    WindowView(MainWindow& window, Dialogs& dialogs);
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;
    ~WindowView() override;

    void setWindowCaption(const Text& caption) override;
    void setCaption(Caption control, const Text& caption) override;
    void setChecked(CheckBox control, bool checked) override;
    void setHeadImage(const Bytes& picture) override;
    void setStatusText(StatusPart part, const Text& text) override;
    void showProgress(int done, int total, std::optional<int> secondsLeft) override;
    void showFriendRow(int row) override;
    void showMessage(const Text& text) override;
    bool askOkCancel(const Text& text) override;
    int askChoice(const Text& text, const std::vector<Text>& buttons, const Text& title = {}) override;
    std::optional<Text> askText(const Text& title, const Text& prompt, const Text& initial) override;
    void showUpdateLogModal() override;
    void showQrWindow(const Bytes& picture) override;
    void closeQrWindow() override;
    void notifyDesktop(const Text& text, bool evenWhenActive) override;

    // Told when the QR window is about to go, whoever closed it.
    void setQrWindowDestroyedHandler(std::function<void()> handler) { qrWindowDestroyed_ = std::move(handler); }
    QrCodeWindow* qrWindow() const;

private:
    // Greys out 刷新列表 and 导入名单, with a tooltip saying why, while a run works on the lists.
    void showListsReplaceable(bool replaceable);
    // Runs `change` of the target numbered (kind, index) now on the GUI thread, or queues it there.
    template <class Change>
    void onGuiThread(int kind, int index, Change&& change);
    QWidget* captionWidget(Caption control) const;

    MainWindow& window_;
    Dialogs& dialogs_;
    GuiThreadQueue* guiThread_;  // owned by the window, so work for a closed window is dropped
    QPointer<QrCodeWindow> qrWindow_;
    std::atomic<int> qrShown_{0};  // how many codes were shown; a close is for the code of its time
    std::function<void()> qrWindowDestroyed_;
};

}  // namespace velmo
