// What the tests of Velmo's real window share: the simulated service, the
// scripted boxes and the application over them, made in that order by init
// and gone in the reverse by cleanup, and the few steps every such test takes.
// A test's own init and cleanup slots call these, or each test calls init
// where the service differs from test to test; startService and openWindow
// are init's two halves, for a test with a step of its own between them.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <set>
#include <string>

#include "app/program.h"
#include "app/ui/main_window.h"
#include "app/ui/velmo_application.h"
#include "core/ini_file.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/screening_fixture.h"
#include "support/screenshots.h"
#include "support/scripted_dialogs.h"

namespace velmo::test {

class WindowTestBase {
protected:
    // The common fixture: a service of `scenario` and the window open on it.
    void init(const SimScenario& scenario, SimServiceOptions options, const char* texts = "你好") {
        startService(scenario, std::move(options), texts);
        openWindow();
    }
    // Ends what init, or startService and openWindow, made, in the reverse order.
    void cleanup() {
        velmo_.reset();
        dialogs_.reset();
        fixture_.reset();
    }

    // A service of `scenario` with `texts` in the run directory's texts file; the window is not open yet.
    void startService(const SimScenario& scenario, SimServiceOptions options, const char* texts = "你好") {
        firstUserNames_ = scenario;
        fixture_ = std::make_unique<LoginFixture>(scenario, std::move(options));
        writeTextFile(fixture_->runDir() / "群发信息.txt", fromUtf8(texts));
        // The box before the first login has a test of its own: the others start past it.
        setRisksExplained(true);
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    // Whether the run directory notes the box before the first login as answered, as a login past it leaves it.
    void setRisksExplained(bool explained) {
        writeIniValue(fixture_->runDir() / "zi_zeru_ve.ini", "auto_reply", fromUtf8("登录前已了解"), explained ? "1" : "");
    }
    // Opens Velmo's window on the service, its waits at `timeScale` of their length, and waits until its start-up is over.
    void openWindow(double timeScale = LoginFixture::kTimeScale) {
        RunSettings settings = fixture_->settings();
        settings.timeScale = timeScale;
        velmo_ = std::make_unique<VelmoApplication>(settings, *dialogs_);
        velmo_->show();
        QTRY_VERIFY(velmo_->window().statusPart(0).startsWith(QStringLiteral("运行时间：")));
    }
    // Waits run at the window's time scale, a hundredth unless it was opened otherwise: `interval` ms in the
    // box is a hundredth of that between friends.
    void setWaits(const char* interval, const char* failurePause) {
        controls().编辑框_发送间隔->setText(QString::fromUtf8(interval));
        controls().编辑框_失败暂停->setText(QString::fromUtf8(failurePause));
    }

    const MainWindowControls& controls() { return velmo_->window().controls(); }
    ProgramState& state() { return velmo_->program().state(); }
    QString shown(QTreeView* view, int row, int column) { return view->model()->index(row, column).data().toString(); }
    void keepScreenshot(const char* name) { test::keepScreenshot(velmo_->window(), name); }

    // Clicks "登录" and waits until the friend list holds `friends` rows.
    void logIn(int friends) {
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!velmo_->program().loggingIn(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(controls().超级列表框_好友->model()->rowCount(), friends, 10000);
    }

    // Clicks "开始" (or "停止") and waits until what the click does has been decided: a start reads the
    // journal first, then asks and starts.
    void clickStart() {
        QTest::mouseClick(controls().按钮_开始群发, Qt::LeftButton);
        QTRY_VERIFY(!velmo_->program().screening().starting());
    }

    // The friends who deleted or blocked the user, by the UserNames of the first login.
    std::set<std::string> zombieNames() const {
        std::set<std::string> names;
        for (const SimContact& contact : firstUserNames_.contacts) {
            if (contact.kind == SimContactKind::person && contact.friendship != SimFriendship::mutual) {
                names.insert(contact.userName);
            }
        }
        return names;
    }

    std::unique_ptr<LoginFixture> fixture_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<VelmoApplication> velmo_;

private:
    SimScenario firstUserNames_;
};

}  // namespace velmo::test
