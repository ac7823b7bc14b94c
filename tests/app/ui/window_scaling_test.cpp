// The main window at twice the scale on a 1280x1000 screen, where its layout is
// larger than the screen: the window fits the screen and every control can be
// scrolled into view and reached, "开始" and "登录" among them; it opens showing "登录".

#include "app/ui/main_window.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>

using namespace velmo;
using namespace Qt::StringLiterals;

class WindowScalingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowFitsAndEveryControlIsReachable();
};

void WindowScalingTest::theWindowFitsAndEveryControlIsReachable() {
    QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), 2.0);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()), qPrintable(u"%1x%2"_s.arg(window.width()).arg(window.height())));
    QVERIFY(window.statusBar()->isVisible());

    auto* scroller = qobject_cast<QScrollArea*>(window.centralWidget());
    QVERIFY(scroller != nullptr);
    const auto& c = window.controls();
    // It opens showing 登录, the first thing to click, without any scrolling.
    const auto loginUnderItsCentre = [&] {
        const QPoint centre = c.按钮_登录->mapTo(&window, c.按钮_登录->rect().center());
        return window.rect().contains(centre) && window.childAt(centre) == c.按钮_登录;
    };
    QTRY_VERIFY(loginUnderItsCentre());
    for (QPushButton* button : {c.按钮_开始群发, c.按钮_登录, c.按钮_编辑}) {
        scroller->ensureWidgetVisible(button);
        QApplication::processEvents();
        // What lies under the button's centre in the window is the button: it can be clicked there.
        const QPoint centre = button->mapTo(&window, button->rect().center());
        QVERIFY2(window.rect().contains(centre), qPrintable(button->objectName()));
        QCOMPARE(window.childAt(centre), button);
    }
}

int main(int argc, char** argv) {
    // Before the application exists: the scale of a high-density screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_scaling_test.moc"
