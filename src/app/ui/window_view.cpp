#include "app/ui/window_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QGroupBox>
#include <QLabel>
#include <QThread>
#include <QTreeView>

#include <memory>

#include "app/ui/desktop_notification.h"
#include "app/ui/dialogs.h"
#include "app/ui/gui_thread_queue.h"
#include "app/ui/help_window.h"
#include "app/ui/main_window.h"
#include "app/ui/qr_code_window.h"
#include "app/ui/qt_text.h"
#include "core/worker.h"

namespace velmo {

using namespace Qt::StringLiterals;

WindowView::WindowView(MainWindow& window, Dialogs& dialogs)
    : window_(window), dialogs_(dialogs), guiThread_(new GuiThreadQueue(&window)) {}

WindowView::~WindowView() {
    qrWindowDestroyed_ = nullptr;
    delete qrWindow_.data();
}

namespace {

// The targets of the changes a worker queues: a later change replaces a queued one of the same target.
enum TargetKind { windowCaption, caption, checkBox, headImage, statusPart, progress, qrWindow, qrPicture, friendRow };

}  // namespace

template <class Change>
void WindowView::onGuiThread(int kind, int index, Change&& change) {
    // A worker whose stop was requested changes nothing on screen any more.
    if (currentWorkerStopToken().stop_requested()) return;
    if (QThread::currentThread() == window_.thread()) {
        guiThread_->dropQueued({kind, index});
        change();
    } else {
        guiThread_->post({kind, index}, std::forward<Change>(change));
    }
}

QWidget* WindowView::captionWidget(Caption control) const {
    const auto& c = window_.controls();
    switch (control) {
        case Caption::标签_微信名称: return c.标签_微信名称;
        case Caption::标签_我的性别: return c.标签_我的性别;
        case Caption::标签_登录状态: return c.标签_登录状态;
        case Caption::标签_僵尸粉数量: return c.标签_僵尸粉数量;
        case Caption::标签_好友数量: return c.标签_好友数量;
        case Caption::分组框_好友: return c.分组框_好友;
        case Caption::按钮_登录: return c.按钮_登录;
        case Caption::按钮_开始群发: return c.按钮_开始群发;
        case Caption::按钮_暂停群发: return c.按钮_暂停群发;
    }
    return nullptr;
}

void WindowView::setWindowCaption(const Text& caption) {
    onGuiThread(TargetKind::windowCaption, 0, [this, caption = qText(caption)] { window_.setWindowTitle(caption); });
}

void WindowView::setCaption(Caption control, const Text& caption) {
    onGuiThread(TargetKind::caption, static_cast<int>(control), [this, control, caption = qText(caption)] {
        QWidget* widget = captionWidget(control);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(caption);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(caption);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(caption);
        }
        widget->setAccessibleName(caption);
        // While a run works on the lists they cannot be replaced: said before a click, not after.
        if (control == Caption::按钮_开始群发) showListsReplaceable(caption != u"停止"_s);
    });
}

void WindowView::showListsReplaceable(bool replaceable) {
    static const QString busy = u"正在检测或备注，结束或点“停止”后可用"_s;
    auto& c = window_.controls();
    c.菜单_刷新列表->setEnabled(replaceable);
    c.菜单_刷新列表->setToolTip(replaceable ? QString() : busy);
    c.标签_导入名单->setEnabled(replaceable);
    c.标签_导入名单->setToolTip(replaceable ? QString() : busy);
}

void WindowView::setChecked(CheckBox control, bool checked) {
    onGuiThread(TargetKind::checkBox, static_cast<int>(control), [this, control, checked] {
        switch (control) {
            case CheckBox::选择框_好友全选: window_.controls().选择框_好友全选->setChecked(checked); break;
            case CheckBox::选择框_备注僵尸粉: window_.controls().选择框_备注僵尸粉->setChecked(checked); break;
            case CheckBox::选择框_备注所有: window_.controls().选择框_备注所有->setChecked(checked); break;
        }
    });
}

void WindowView::setHeadImage(const Bytes& picture) {
    onGuiThread(TargetKind::headImage, 0, [this, picture = QByteArray::fromStdString(picture)] {
        window_.controls().图片框_自己头像->setJpeg(picture);
    });
}

void WindowView::setStatusText(StatusPart part, const Text& text) {
    const int index = static_cast<int>(part);
    onGuiThread(TargetKind::statusPart, index, [this, index, text = qText(text)] { window_.setStatusPart(index, text); });
}

void WindowView::showProgress(int done, int total, std::optional<int> secondsLeft) {
    onGuiThread(TargetKind::progress, 0,
                [this, done, total, secondsLeft] { window_.setProgress(done, total, secondsLeft); });
}

void WindowView::showMessage(const Text& text) { dialogs_.showMessage(&window_, qText(text)); }

bool WindowView::askOkCancel(const Text& text) { return dialogs_.askOkCancel(&window_, qText(text)); }

void WindowView::showFriendRow(int row) {
    onGuiThread(TargetKind::friendRow, 0, [this, row] {
        QTreeView* list = window_.controls().超级列表框_好友;
        if (list->model() != nullptr && row < list->model()->rowCount()) list->scrollTo(list->model()->index(row, 0));
    });
}

int WindowView::askChoice(const Text& text, const std::vector<Text>& buttons, const Text& title) {
    QStringList captions;
    for (const Text& button : buttons) captions.append(qText(button));
    return dialogs_.askChoice(&window_, qText(text), captions, qText(title));
}

std::optional<Text> WindowView::askText(const Text& title, const Text& prompt, const Text& initial) {
    const std::optional<QString> entered = dialogs_.inputText(&window_, qText(title), qText(prompt), qText(initial));
    if (!entered) return std::nullopt;
    return fromQString(*entered);
}

void WindowView::showUpdateLogModal() {
    const std::unique_ptr<HelpWindow> updateLog(createHelpWindow(HelpPage::UpdateLog, &window_));
    dialogs_.runModal(*updateLog);
}

}  // namespace velmo

namespace velmo {

void WindowView::showQrWindow(const Bytes& picture) {
    // Counted at once, so that a close asked for afterwards closes this code's window.
    ++qrShown_;
    onGuiThread(TargetKind::qrPicture, 0, [this, picture = QByteArray::fromStdString(picture)] {
        // A fresh code for an expired one goes into the open window: closing it would end the login.
        if (qrWindow_) {
            qrWindow_->controls().图片框_二维码->setJpeg(picture);
            qrWindow_->raise();
            return;
        }
        // Owned by the main window, so the window manager keeps it above that window.
        qrWindow_ = new QrCodeWindow(&window_);
        qrWindow_->setAttribute(Qt::WA_DeleteOnClose);
        qrWindow_->centreOver(window_);
        qrWindow_->controls().图片框_二维码->setJpeg(picture);
        QObject::connect(qrWindow_, &QrCodeWindow::aboutToBeDestroyed, &window_, [this] {
            if (qrWindowDestroyed_) qrWindowDestroyed_();
        });
        qrWindow_->show();
    });
}

QrCodeWindow* WindowView::qrWindow() const { return qrWindow_; }

void WindowView::notifyDesktop(const Text& text, bool evenWhenActive) {
    QMetaObject::invokeMethod(
        &window_,
        [this, text = qText(text), evenWhenActive] {
            if (evenWhenActive || !window_.isActiveWindow()) sendDesktopNotification(text);
        },
        Qt::QueuedConnection);
}

void WindowView::closeQrWindow() {
    // Only the code shown when the close was asked for: a new login may show its own before the close comes.
    onGuiThread(TargetKind::qrWindow, 0, [this, shown = qrShown_.load()] {
        if (!qrWindow_ || qrShown_ != shown) return;
        // The program's own close: the window is let go at once, so that the next login
        // shows its code in a window of its own, and its deletion, which may come while
        // that login waits, is not taken for the user closing the next one.
        QrCodeWindow* const closing = qrWindow_;
        qrWindow_ = nullptr;
        QObject::disconnect(closing, &QrCodeWindow::aboutToBeDestroyed, &window_, nullptr);
        closing->close();
    });
}

}  // namespace velmo
