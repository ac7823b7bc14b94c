// What the core needs of the windows. The core owns the data; the windows only
// show it. Every call may come from any thread: the implementation carries it
// to the GUI thread.
#pragma once

#include <optional>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

// Controls whose caption the core sets at run time.
enum class Caption {
    标签_微信名称,
    标签_我的性别,
    标签_登录状态,
    标签_僵尸粉数量,
    标签_好友数量,
    分组框_好友,
    按钮_登录,
    按钮_开始群发,
    按钮_暂停群发,
};

// Check boxes whose tick the core sets.
enum class CheckBox {
    选择框_好友全选,
    选择框_备注僵尸粉,
    选择框_备注所有,
};

// The status bar's parts: the running time, and what the program is doing (progress, failures, outcomes).
enum class StatusPart { runningTime = 0, message = 1 };

class MainView {
public:
    virtual ~MainView() = default;

    virtual void setWindowCaption(const Text& caption) = 0;
    virtual void setCaption(Caption control, const Text& caption) = 0;
    // The head image of the profile panel; empty bytes clear it.
    virtual void setHeadImage(const Bytes& picture) = 0;
    virtual void setChecked(CheckBox control, bool checked) = 0;
    virtual void setStatusText(StatusPart part, const Text& text) = 0;
    // A run's progress beside the status text: friends done of all, and the
    // estimated seconds left when known. A total of 0 hides it.
    virtual void showProgress(int done, int total, std::optional<int> secondsLeft) = 0;
    // Scrolls the friend list to that row (from 0), the friend a run is sending to.
    virtual void showFriendRow(int row) = 0;
    // GUI thread only: a message box with an OK button; returns when it is closed.
    virtual void showMessage(const Text& text) = 0;
    // GUI thread only: a message box with the buttons OK and Cancel; true when the user chose OK.
    virtual bool askOkCancel(const Text& text) = 0;
    // GUI thread only: a message box with these buttons, in order; the index of the one chosen, -1 when
    // the box was closed without a choice. Titled "Velmo" unless `title` says otherwise.
    virtual int askChoice(const Text& text, const std::vector<Text>& buttons, const Text& title = {}) = 0;
    // GUI thread only: a modal input box with that title, the prompt above its field and the field
    // holding `initial`, selected; nothing when cancelled.
    virtual std::optional<Text> askText(const Text& title, const Text& prompt, const Text& initial) = 0;
    // GUI thread only: opens the update-log window and returns when it is closed.
    virtual void showUpdateLogModal() = 0;
    // Opens the QR window (not modal) with the picture; an open one shows the new picture.
    virtual void showQrWindow(const Bytes& picture) = 0;
    // Closes the QR window if it is open; its destroy event still reaches the core.
    virtual void closeQrWindow() = 0;
    // Tells the user through the desktop's notifications, unless `evenWhenActive` is false and the user
    // is looking at the window already. Nothing where the desktop has no such service.
    virtual void notifyDesktop(const Text& /*text*/, bool /*evenWhenActive*/) {}
};

}  // namespace velmo
