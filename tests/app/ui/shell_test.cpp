// The program shell in its real window: start-up, the clock, the update log,
// and the friend list's selection commands, driven through the widgets.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>

#include "app/ui/window_view.h"
#include "contacts/friend_list_view.h"
#include "core/ini_file.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

// The userName is "@" plus the nick, so nicks must differ within one test to keep user names
// distinct; sex is always 女. For example, person("alice", "A", 1) gives "@alice" with initial A
// and zombieState 1.
ContactRecord person(const char* nick, const char* initials, int zombie = 0) {
    ContactRecord r;
    r.userName = std::string("@") + nick;
    r.nickName = fromUtf8(nick);
    r.pyInitial = initials;
    r.sex = fromUtf8("女");
    r.zombieState = zombie;
    return r;
}

}  // namespace

class ShellTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private:
    // Reads the ticks from the core's friend rows rather than the view, so each comparison checks
    // what the widgets wrote through.
    std::vector<bool> ticks() { return state().friendRows().ticks(); }

private Q_SLOTS:
    // Nobody logs in: the service stands by. Start-up resets the lists, so every test begins after it.
    void init() { WindowTestBase::init(SimScenario::demo(0), test::quickServiceOptions()); }
    // Qt Test calls this after every test function, pairing with init so each test gets a fresh
    // window and service.
    void cleanup() { WindowTestBase::cleanup(); }

    void startUpShowsCaptionClockAndUpdateLog() {
        QTRY_COMPARE(velmo_->window().windowTitle(), u"VelmoV3.0.5 --- 全网首发 微信好友管理辅助软件 快速找出你的僵尸粉！"_s);
        // Only the prefix is compared because the seconds keep ticking.
        QTRY_VERIFY(velmo_->window().statusPart(0).startsWith(u"运行时间：0天 0:0:"_s));
        // Exactly one modal ran during start-up, and it was the update log.
        QCOMPARE(dialogs_->modalTitles, QStringList{u"更新记录"_s});
        QCOMPARE(controls().标签_好友数量->text(), u"微信好友数量：0"_s);
        QCOMPARE(controls().标签_僵尸粉数量->text(), u"僵尸粉数量：0"_s);
        QCOMPARE(controls().标签_登录状态->text(), u"登录状态"_s);
        QVERIFY(std::filesystem::is_directory(fixture_->runDir() / "log/sync"));
        // The settings file notes the version whose update log was shown.
        QVERIFY(!readIniValue(fixture_->runDir() / "zi_zeru_ve.ini", "auto_reply", fromUtf8("版本号 ")).empty());
    }

    void closingTheWindowStopsTheWorkers() {
        velmo_->window().close();
        // Lets the close be handled before the clock text is read, so a tick queued before the
        // close cannot change it afterwards.
        QCoreApplication::processEvents();
        // The clock is stopped: its status part no longer changes.
        const QString clock = velmo_->window().statusPart(0);
        // A wait longer than a second would show a seconds change if the clock were still running.
        QTest::qWait(1200);
        QCOMPARE(velmo_->window().statusPart(0), clock);
    }

    // 标记僵尸 says what it ticked; closing a window that runs nothing asks nothing, its results being kept.
    void markingZombiesSaysHowManyAndAnIdleWindowClosesUnasked() {
        Program& program = velmo_->program();
        program.state().contacts().replace({person("Bob", "B"), person("alice", "A", 1)}, {});
        fillFriendListView(program.state(), velmo_->view());
        QTRY_COMPARE(controls().超级列表框_好友->model()->rowCount(), 2);
        program.state().friendRows().setResult(1, FriendResult::zombie);
        controls().菜单_标记僵尸->trigger();
        QTRY_COMPARE(velmo_->window().statusPart(1), u"已勾选1个僵尸粉"_s);
        // With no run in progress, the close is agreed to without any question box.
        QVERIFY(program.agreesToLose(Program::Loss::closing));
        QVERIFY(dialogs_->questions.isEmpty());
    }

    void selectionCommandsWorkOnTheShownRows() {
        Program& program = velmo_->program();
        program.state().contacts().replace(
            {person("Bob", "B"), person("alice", "A", 1), person("Carl", "C"), person("bobby", "B")}, {});
        fillFriendListView(program.state(), velmo_->view());
        QTreeView* list = controls().超级列表框_好友;
        QTRY_COMPARE(list->model()->rowCount(), 4);
        // alice was given second but is shown first: rows follow the order alice, Bob, bobby,
        // Carl, and every index below refers to that order.
        QCOMPARE(shown(list, 0, 1), u"alice"_s);
        QCOMPARE(list->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QVERIFY(controls().选择框_好友全选->isChecked());
        QCOMPARE(controls().标签_好友数量->text(), u"微信好友数量：4"_s);

        // All four rows start ticked, so one click on the tick-all box unticks every one.
        controls().选择框_好友全选->click();
        QCOMPARE(ticks(), std::vector<bool>(4, false));
        QTRY_COMPARE(list->model()->index(3, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

        // Rows 1 and 3 (Bob and Carl) are selected; 选择 ticks only the selected rows, and 取消选择
        // unticks them again.
        list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        controls().菜单_选择->trigger();
        QCOMPARE(ticks(), (std::vector<bool>{false, true, false, true}));
        controls().菜单_取消选择->trigger();
        QCOMPARE(ticks(), std::vector<bool>(4, false));

        controls().编辑框_查找->setText(u"ob"_s);
        // With 查找后选择 chosen, a find ticks its matches: "ob" hits Bob and bobby (rows 1 and 2), but
        // not alice or Carl.
        controls().单选框_查找后选择->click();
        controls().按钮_查找->click();
        QCOMPARE(ticks(), (std::vector<bool>{false, true, true, false}));

        controls().菜单_标记僵尸->trigger();
        // Only alice has a zombie state, and the find's ticks are cleared, so marking replaces the
        // ticks instead of adding to them.
        QCOMPARE(ticks(), (std::vector<bool>{true, false, false, false}));

        // A tick box clicked in the view is the core's tick too.
        QVERIFY(list->model()->setData(list->model()->index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(ticks(), (std::vector<bool>{true, false, true, false}));
    }

    void exportsRunFromTheirMenusAndLinks() {
        // No view fill is needed here; the exports read the core's contacts directly.
        velmo_->program().state().contacts().replace({person("Bob", "B"), person("alice", "A", 1)}, {});
        controls().菜单_导出粉丝->trigger();
        controls().菜单_导出僵尸->trigger();
        QTest::mouseClick(controls().标签_导出名单, Qt::LeftButton);
        QTest::mouseClick(controls().标签_导出好友信息, Qt::LeftButton);
        // The 导出名单 link writes the same zombie file as the menu, so its message appears twice.
        QCOMPARE(dialogs_->messages,
                 (QStringList{u"已保存到运行目录下'粉丝列表.txt'"_s, u"已保存到运行目录下'僵尸列表.txt'"_s,
                              u"已保存到运行目录下'僵尸列表.txt'"_s, u"已保存到运行目录下'\\好友信息.txt'"_s}));
        // The file has a header row, then one tab-separated row per zombie with CRLF line ends;
        // alice's remark is empty and Bob is left out.
        QCOMPARE(readFileBytes(fixture_->runDir() / "僵尸列表.txt"), fromUtf8("编号\t微信名称\t性别\t备注名称\r\n1\talice\t女\t"));
        QVERIFY(std::filesystem::exists(fixture_->runDir() / "粉丝列表.txt"));
        QVERIFY(std::filesystem::exists(fixture_->runDir() / "好友信息.txt"));
    }

    void importShowsAnExportedListInTheZombieView() {
        const auto file = fixture_->runDir() / "zombies.txt";
        // The import reads the same layout that the export writes.
        writeTextFile(file, fromUtf8("编号\t微信名称\t性别\t备注名称\r\n1\t张三\t男\tA0000Tarsel检测僵尸0001\r\n"));
        dialogs_->fileToOpen = QString::fromStdString(file.string());
        QTest::mouseClick(controls().标签_导入名单, Qt::LeftButton);
        QCOMPARE(dialogs_->openedIn, QString::fromStdString(fixture_->runDir().string()));  // where the exports are
        QTreeView* zombies = controls().超级列表框_不是好友;
        QTRY_COMPARE(zombies->model()->rowCount(), 1);
        QCOMPARE(shown(zombies, 0, 0), u"1"_s);
        QCOMPARE(shown(zombies, 0, 1), u"张三"_s);
        QCOMPARE(shown(zombies, 0, 2), u"A0000Tarsel检测僵尸0001"_s);
        QCOMPARE(zombies->model()->headerData(2, Qt::Horizontal).toString(), u"备注名"_s);
        QCOMPARE(controls().标签_僵尸粉数量->text(), u"僵尸粉数量：1"_s);

        // A file of no rows leaves them, and a message box says why.
        writeTextFile(file, "");
        QTest::mouseClick(controls().标签_导入名单, Qt::LeftButton);
        QCOMPARE(dialogs_->messages, QStringList{u"该文件是空的，名单未导入。"_s});
        // The empty file changed nothing: the first import's row and count stay.
        QCOMPARE(zombies->model()->rowCount(), 1);
        QCOMPARE(controls().标签_僵尸粉数量->text(), u"僵尸粉数量：1"_s);
    }

    void closingBeforeTheNewRowsAreLaidOutReadsOnlyLiveTables() {
        // Closing lays out rows the views have not laid out yet; the tables behind them must still
        // exist then (a fault here shows under AddressSanitizer).
        velmo_->program().state().zombieRows().resetRows({{fromUtf8("1"), fromUtf8("张三")}}, false);
        QTreeView* zombies = controls().超级列表框_不是好友;
        // Waiting for the row makes sure the model holds it before the program is torn down.
        QTRY_COMPARE(zombies->model()->rowCount(), 1);
        velmo_.reset();
    }
};

// Builds the application and runs each private slot as a test, with init and cleanup around each
// one.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
