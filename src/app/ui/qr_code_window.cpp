#include "app/ui/qr_code_window.h"

#include "app/ui/control_placement.h"

#include "app/ui/main_window.h"

#include <QCloseEvent>
#include <QLabel>

namespace velmo {

using namespace Qt::StringLiterals;

// A dialog-type window so the window manager keeps it above the main window.
QrCodeWindow::QrCodeWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(u"二维码窗口"_s);
    setWindowTitle(QString());
    setFont(windowFont());
    setFixedSize(390, 391);

    m_controls.图片框_二维码 = place(new PictureBox(this), u"图片框_二维码"_s, u"图片框_二维码"_s, QRect(40, 16, 301, 301));
    m_controls.标签1 = captioned<QLabel>(this, u"标签1"_s, u"扫描二维码登录微信"_s, QRect(40, 328, 296, 32));
    m_controls.标签1->setAlignment(Qt::AlignCenter);
}

QrCodeWindow::~QrCodeWindow() { announceEnd(); }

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
