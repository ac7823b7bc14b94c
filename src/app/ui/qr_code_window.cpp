#include "app/ui/qr_code_window.h"

#include "app/ui/control_placement.h"

#include "app/ui/main_window.h"
#include "app/ui/window_font.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace velmo {

using namespace Qt::StringLiterals;

// A dialog-type window so the window manager keeps it above the main window.
QrCodeWindow::QrCodeWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(u"二维码窗口"_s);
    // The title bar says what to do, for a window that may be seen before its label is read.
    setWindowTitle(u"请用手机微信扫码登录"_s);
    setFont(windowFont());
    setFixedSize(390, 391);

    m_controls.图片框_二维码 = place(new PictureBox(this), u"图片框_二维码"_s, u"图片框_二维码"_s, QRect(40, 16, 301, 301));
    m_controls.标签1 = captioned<QLabel>(this, u"标签1"_s, u"扫描二维码登录微信"_s, QRect(40, 328, 296, 32));
    m_controls.标签1->setAlignment(Qt::AlignCenter);
}

QrCodeWindow::~QrCodeWindow() { announceEnd(); }

void QrCodeWindow::centreOver(const QWidget& other) {
    // Until it is shown the window has no frame; it will get one like its owner's.
    const QSize frame = other.frameGeometry().size() - other.geometry().size();
    QRect placed(QPoint(), size() + frame);
    placed.moveCenter(other.frameGeometry().center());
    if (const QScreen* screen = other.screen()) {
        // A main window partly off the screen must not take the code off with it.
        const QRect available = screen->availableGeometry();
        const auto keepIn = [](int start, int length, int first, int end) {
            return std::clamp(start, first, std::max(first, end - length));
        };
        placed.moveTo(keepIn(placed.left(), placed.width(), available.left(), available.left() + available.width()),
                      keepIn(placed.top(), placed.height(), available.top(), available.top() + available.height()));
    }
    move(placed.topLeft());
}

void QrCodeWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        announceEnd();
    }
}

void QrCodeWindow::announceEnd() {
    if (m_endAnnounced) {
        return;
    }
    m_endAnnounced = true;
    Q_EMIT aboutToBeDestroyed();
}

}  // namespace velmo
