// Logging in through the real window against the simulated service.

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <chrono>

#include "app/ui/qr_code_window.h"
#include "app/ui/window_view.h"
#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kFriends = 60;

// The phone confirms a login 30 ms after its QR code is fetched.
SimServiceOptions confirmingPhone() {
    auto options = test::quickServiceOptions();
    options.autoConfirmAfter = std::chrono::milliseconds(30);
    return options;
}

}  // namespace

class LoginTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private:
    // Whether the phone confirms by itself differs from test to test, so each test makes its own service.
    void start(SimServiceOptions options) { WindowTestBase::init(SimScenario::demo(kFriends), std::move(options)); }

private Q_SLOTS:
    void cleanup() { WindowTestBase::cleanup(); }

    void theButtonLogsInAndOut() {
        start(confirmingPhone());
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(velmo_->window().statusPart(1), u"登录成功"_s, 10000);

        const auto self = fixture_->service().scenario().self;
        QTRY_COMPARE(controls().标签_微信名称->text(), u"微信名称："_s + QString::fromStdString(self.nickName));
        QVERIFY(controls().标签_我的性别->text() == u"我的性别：男"_s || controls().标签_我的性别->text() == u"我的性别：女"_s ||
                controls().标签_我的性别->text() == u"我的性别：未知"_s);
        QCOMPARE(controls().标签_登录状态->text(), u"登录状态：已登录"_s);
        QVERIFY(controls().图片框_自己头像->hasPicture());
        QCOMPARE(controls().按钮_登录->text(), u"退出"_s);
        QTRY_VERIFY(controls().超级列表框_好友->model()->rowCount() > 0);
        QTRY_VERIFY(!velmo_->view().qrWindow());  // closed by itself after the confirmation, as the poll saw it
        QCOMPARE(velmo_->window().statusPart(1), u"登录成功"_s);

        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QCOMPARE(controls().按钮_登录->text(), u"登录"_s);
        QCOMPARE(controls().标签_微信名称->text(), u"微信名称"_s);
        QCOMPARE(controls().标签_登录状态->text(), u"登录状态"_s);
        QVERIFY(!controls().图片框_自己头像->hasPicture());
        QTRY_COMPARE(controls().超级列表框_好友->model()->rowCount(), 0);
        QCOMPARE(velmo_->window().statusPart(1), u"已退出登录"_s);
    }

    // Before the first login from a run directory: what such logins risk and what the check does.
    void theFirstLoginIsPrecededByWhatItRisks() {
        startService(SimScenario::demo(kFriends), confirmingPhone());
        setRisksExplained(false);
        openWindow();
        dialogs_->choices = {1};  // 取消: nothing happens
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QCOMPARE(dialogs_->choiceTitles, QStringList{u"登录前请了解"_s});
        QCOMPARE(dialogs_->choiceButtons, QStringList{u"我已了解|取消"_s});
        QVERIFY(dialogs_->questions.front().contains(u"扫码登录受限"_s));
        QVERIFY(dialogs_->questions.front().contains(u"真实的好友会收到"_s));
        QVERIFY(dialogs_->questions.front().contains(u"只保存在这台电脑上"_s));
        QCOMPARE(controls().按钮_登录->text(), u"登录"_s);
        QVERIFY(fixture_->sent("/jslogin").empty());

        dialogs_->choices = {0};  // 我已了解: on to the QR code
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QTRY_COMPARE(controls().标签_登录状态->text(), u"登录状态：已登录"_s);
        // Said once for the run directory, even after a restart.
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        velmo_.reset();
        openWindow();
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QTRY_COMPARE(controls().标签_登录状态->text(), u"登录状态：已登录"_s);
        QCOMPARE(dialogs_->choiceTitles.size(), qsizetype{2});
    }

    void closingTheQrWindowEndsTheLogin() {
        start(test::quickServiceOptions());
        // Away from where a window opens by default, so only centring puts the code over it.
        velmo_->window().move(-100, -60);
        std::chrono::steady_clock::time_point closedAt;
        QRect qrPlace;
        QString qrTitle;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QrCodeWindow* qr = velmo_->view().qrWindow(); qr && qr->isVisible()) {
                QVERIFY(qr->controls().图片框_二维码->hasPicture());
                qrPlace = qr->frameGeometry();
                qrTitle = qr->windowTitle();
                closedAt = std::chrono::steady_clock::now();
                qr->close();
                closer.stop();
            }
        });
        closer.start();
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QTRY_VERIFY(closedAt.time_since_epoch().count() != 0);
        QTRY_COMPARE(velmo_->window().statusPart(1), u"已取消登录"_s);
        QVERIFY(std::chrono::steady_clock::now() - closedAt < std::chrono::milliseconds(500));
        QCOMPARE(qrTitle, u"请用手机微信扫码登录"_s);
        const QPoint offCentre = qrPlace.center() - velmo_->window().frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 1, qPrintable(u"%1,%2"_s.arg(offCentre.x()).arg(offCentre.y())));
        QCOMPARE(velmo_->window().statusPart(1), u"已取消登录"_s);
        QCOMPARE(controls().按钮_登录->text(), u"登录"_s);  // no session is open: the next click logs in
    }

    // Only the user's close ends a login. A code window the program closed is let go at
    // once: the next login shows its code in a window of its own, and the closed one's
    // deletion, which may come while that login waits, is no close of the user's.
    void aCodeWindowTheProgramClosedIsNoUsersClose() {
        start(test::quickServiceOptions());
        WindowView& view = velmo_->view();
        int userCloses = 0;
        view.setQrWindowDestroyedHandler([&userCloses] { ++userCloses; });
        view.showQrWindow("first code");
        QTRY_VERIFY(view.qrWindow() && view.qrWindow()->isVisible());
        const QPointer<QrCodeWindow> first = view.qrWindow();

        view.closeQrWindow();
        QTRY_VERIFY(!first || !first->isVisible());
        view.showQrWindow("second code");
        QTRY_VERIFY(view.qrWindow() && view.qrWindow() != first && view.qrWindow()->isVisible());
        QTRY_VERIFY(!first);
        QCOMPARE(userCloses, 0);

        view.qrWindow()->close();
        QTRY_COMPARE(userCloses, 1);
        view.setQrWindowDestroyedHandler(nullptr);
    }

    void theButtonSaysWhatItWillDoAfterAMenuLogin() {
        start(confirmingPhone());
        QString duringLogin;
        QTimer watcher;
        watcher.setInterval(5);
        connect(&watcher, &QTimer::timeout, this, [&] {
            // Once the login has asked for its code, while it waits for the phone.
            if (!fixture_->sent("/jslogin").empty() && duringLogin.isEmpty()) duringLogin = controls().按钮_登录->text();
        });
        watcher.start();
        controls().菜单_扫码登录->trigger();
        QTRY_VERIFY(!duringLogin.isEmpty());
        watcher.stop();
        QCOMPARE(duringLogin, u"退出"_s);
        QCOMPARE(controls().按钮_登录->text(), u"退出"_s);
        QTRY_VERIFY(controls().超级列表框_好友->model()->rowCount() > 0);

        // Its click logs out, as it says, and the lists go with the session.
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QCOMPARE(controls().按钮_登录->text(), u"登录"_s);
        QCOMPARE(controls().标签_登录状态->text(), u"登录状态"_s);
    }
};

QTEST_MAIN(LoginTest)
#include "login_test.moc"
