// The history and the spreadsheet export in the real window: two runs of a
// session listed newest first with their counts, a run's zombies with "新增"
// on those the run before did not find, and the two CSV files written.

#include <QDate>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>


#include "app/ui/history_window.h"
#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFriends = 20;
constexpr int kZombies = 5;  // 3 deleted, 2 blocked

}  // namespace

class HistoryWindowTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private:
    void runToTheEnd() {
        clickStart();
        QTRY_COMPARE(controls().按钮_开始群发->text(), u"停止"_s);
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 30000);
    }
    HistoryWindow* openHistory() {
        controls().菜单_检测记录->trigger();
        auto* window = velmo_->window().findChild<HistoryWindow*>(u"检测记录"_s);
        return window;
    }

private Q_SLOTS:
    void init() {
        WindowTestBase::init(test::screeningScenario(kFriends, 3, 2), test::autoConfirmOptions());
        setWaits("10000", "3");  // 100 ms between friends, time enough for each notice on a busy machine
        logIn(kFriends);
    }
    void cleanup() { WindowTestBase::cleanup(); }

    void theMenuItemsSitInFriendManagementWithAccessibleNames() {
        const QList<QAction*> items = controls().菜单组_好友管理->actions();
        QVERIFY(items.contains(controls().菜单_导出表格));
        QVERIFY(items.contains(controls().菜单_检测记录));
        QCOMPARE(controls().菜单_导出表格->text(), u"导出表格(CSV)(&C)"_s);
        QCOMPARE(controls().菜单_检测记录->text(), u"检测记录(&H)"_s);
    }

    void bothRunsAreListedWithTheirZombiesAndTheNewOnes() {
        runToTheEnd();
        QTRY_COMPARE(controls().超级列表框_不是好友->model()->rowCount(), kZombies);
        // The second run goes to the zombies, ticked again: the same ones, none new.
        controls().菜单_标记僵尸->trigger();
        runToTheEnd();
        HistoryWindow* window = openHistory();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), u"检测记录"_s);
        const auto& c = window->controls();
        for (QWidget* control : std::initializer_list<QWidget*>{c.列表_检测记录, c.标签_僵尸, c.列表_僵尸, c.按钮_导出, c.按钮_关闭}) {
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
        QTRY_COMPARE(c.列表_检测记录->topLevelItemCount(), 2);
        QTreeWidgetItem* newest = c.列表_检测记录->topLevelItem(0);
        QTreeWidgetItem* first = c.列表_检测记录->topLevelItem(1);
        QCOMPARE(first->text(1), QString::number(kFriends));
        QCOMPARE(first->text(4), QString::number(kZombies));
        QCOMPARE(first->text(5), QString::number(kZombies));
        QCOMPARE(first->text(6), QString());  // the account's first finished run: nothing to compare with
        QCOMPARE(first->text(8), u"完成"_s);
        QCOMPARE(newest->text(1), QString::number(kZombies));
        QCOMPARE(newest->text(6), u"0"_s);
        QCOMPARE(newest->text(7), u"0"_s);
        QVERIFY(newest->text(0) >= first->text(0));

        c.列表_检测记录->setCurrentItem(first);
        QTRY_COMPARE(c.列表_僵尸->topLevelItemCount(), kZombies);
        for (int i = 0; i < kZombies; ++i) {
            QTreeWidgetItem* zombie = c.列表_僵尸->topLevelItem(i);
            QCOMPARE(zombie->text(3), QString());
            // The notice it rests on, and when it came.
            QVERIFY(zombie->text(5).contains(u"请先发送朋友验证请求"_s) || zombie->text(5).contains(u"拒收"_s));
            QVERIFY(zombie->text(4).startsWith(QDate::currentDate().toString(u"yyyy-MM-dd"_s)));
        }
        c.列表_检测记录->setCurrentItem(newest);
        QTRY_COMPARE(c.标签_僵尸->text(), u"这次检测的僵尸粉：5人，其中新增0人"_s);
        QCOMPARE(c.列表_僵尸->topLevelItemCount(), kZombies);
        QVERIFY(c.列表_僵尸->topLevelItem(0)->text(1).startsWith(u"A0000Tarsel检测僵尸"_s));

        // It fits the screen, and nothing is cut short.
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY(window->frameGeometry().width() <= screen.width() && window->frameGeometry().height() <= screen.height());
        QVERIFY(c.按钮_导出->width() >= c.按钮_导出->sizeHint().width());
        test::keepScreenshot(*window, "history-window");

        QTest::mouseClick(c.按钮_导出, Qt::LeftButton);
        QTRY_COMPARE(dialogs_->messages.size(), 1);
        QCOMPARE(dialogs_->messages.last(), u"已保存到运行目录下'检测记录.csv'和'僵尸粉记录.csv'"_s);
        const std::string csv = readFileBytes(fixture_->runDir() / "检测记录.csv");
        QVERIFY(csv.starts_with("\xEF\xBB\xBF开始,结束,账号,检测人数,删除,拉黑,僵尸,已备注,结束方式,新增,恢复\r\n"));
        QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), 3);
        // Every zombie of both runs, with the kind and the remark given.
        const std::string zombies = readFileBytes(fixture_->runDir() / "僵尸粉记录.csv");
        QVERIFY(zombies.starts_with("\xEF\xBB\xBF开始,微信名称,备注名称,类型,所给备注\r\n"));
        QCOMPARE(std::count(zombies.begin(), zombies.end(), '\n'), 1 + 2 * kZombies);
        for (const char* kind : {",删除,A0000Tarsel检测僵尸", ",拉黑,A0000Tarsel检测僵尸"}) QVERIFY(zombies.find(kind) != std::string::npos);
    }

    void theSpreadsheetExportWritesEveryFriendWithItsResult() {
        runToTheEnd();
        controls().菜单_导出表格->trigger();
        QCOMPARE(dialogs_->messages.last(), u"已保存到运行目录下'好友列表.csv'"_s);
        const std::string csv = readFileBytes(fixture_->runDir() / "好友列表.csv");
        QVERIFY(csv.starts_with("\xEF\xBB\xBF序号,微信名称,性别,备注名称,省份,城市,结果,类型,提示内容,提示时间,首次发现,变化\r\n"));
        QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), kFriends + 1);
        QCOMPARE(static_cast<int>(std::count(csv.begin(), csv.end(), ',')) >= 7 * (kFriends + 1), true);
        int zombies = 0;
        for (std::size_t at = csv.find(",僵尸,"); at != std::string::npos; at = csv.find(",僵尸,", at + 1)) ++zombies;
        QCOMPARE(zombies, kZombies);
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
