// Shows the login QR code while the user scans it with the phone.
#pragma once

#include <QWidget>

class QLabel;

namespace velmo {

class PictureBox;

struct QrCodeWindowControls {
    PictureBox* 图片框_二维码 = nullptr;
    QLabel* 标签1 = nullptr;
};

// Closing does not delete the window; set Qt::WA_DeleteOnClose to have it do so.
class QrCodeWindow : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeWindow(QWidget* parent = nullptr);
    ~QrCodeWindow() override;

    const QrCodeWindowControls& controls() const { return m_controls; }
    // Before the window is shown: places it over the middle of `other`, kept on `other`'s screen.
    void centreOver(const QWidget& other);

Q_SIGNALS:
    // The window is going away: closed by the user or by code, or destroyed.
    // Emitted once in the window's lifetime, on whichever comes first.
    void aboutToBeDestroyed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void announceEnd();

    QrCodeWindowControls m_controls;
    bool m_endAnnounced = false;
};

}  // namespace velmo
