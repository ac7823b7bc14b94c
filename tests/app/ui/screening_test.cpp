// Screening from the real window against the simulated service: the start,
// stop and pause buttons, the remark options, the zombie list, the remark
// edit by double-click, the zombie-remark deletion and the text editor.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <set>

#include "app/ui/mass_message_editor.h"
#include "text/code_pages.h"
#include "screening/remark_names.h"
#include "support/screening_fixture.h"
#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

class ScreeningTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private:
    std::filesystem::path massFile() { return fixture_->runDir() / "群发信息.txt"; }
    bool tickShown(int row) {
        return controls().超级列表框_好友->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() ==
               Qt::Checked;
    }
    void logIn() { WindowTestBase::logIn(20); }

private Q_SLOTS:
    void init() {
        WindowTestBase::init(test::screeningScenario(20, 3, 2), test::autoConfirmOptions(), "你好\r\n周末好|一起吃饭吗");
        setWaits("20000", "3");  // 200 ms between friends, a 30 ms failure pause
    }
    void cleanup() { WindowTestBase::cleanup(); }

    void startButtonScreensTheTickedFriends() {
        logIn();
        clickStart();
        QTRY_COMPARE(controls().按钮_开始群发->text(), u"停止"_s);
        QTRY_VERIFY(velmo_->window().progressBar()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 30000);

        const auto zombies = zombieNames();
        QTreeView* friends = controls().超级列表框_好友;
        // The scenario's fans hold zombie remarks up to 0003 from earlier runs: the numbers go on after them.
        int zombieNumber = 4;
        for (int row = 0; row < 20; ++row) {
            const std::string userName = state().contacts().friendAt(static_cast<std::size_t>(row))->userName;
            const bool zombie = zombies.contains(userName);
            QTRY_COMPARE(shown(friends, row, 4), zombie ? u"僵尸"_s : u"粉丝"_s);
            QCOMPARE(tickShown(row), zombie);
            if (zombie) {
                const QString remark = u"A0000Tarsel检测僵尸"_s + QString::number(zombieNumber++).rightJustified(4, u'0');
                QCOMPARE(shown(friends, row, 3), remark);
                QCOMPARE(QString::fromStdString(*fixture_->service().remarkOf(userName)), remark);
            }
        }
        QCOMPARE(zombieNumber, 4 + 5);
        // One row per zombie though a text of two messages brings two notices, with the
        // remark the service holds and whether the friend deleted or blocked the user.
        QTreeView* zombieList = controls().超级列表框_不是好友;
        QTRY_COMPARE(zombieList->model()->rowCount(), 5);
        QCOMPARE(controls().标签_僵尸粉数量->text(), u"僵尸粉数量：5（删除3，拉黑2）"_s);
        QCOMPARE(zombieList->model()->headerData(3, Qt::Horizontal).toString(), u"类型"_s);
        QCOMPARE(shown(zombieList, 0, 0), u"1"_s);
        int blocked = 0;
        for (int row = 0; row < 5; ++row) {
            QVERIFY(shown(zombieList, row, 2).startsWith(u"A0000Tarsel检测僵尸000"_s));
            const QString kind = shown(zombieList, row, 3);
            QVERIFY(kind == u"删除"_s || kind == u"拉黑"_s);
            blocked += kind == u"拉黑"_s ? 1 : 0;
        }
        QCOMPARE(blocked, 2);
        QCOMPARE(velmo_->window().statusPart(1), u"检测完成：共20人，删除3人，拉黑2人，已备注5人"_s);
        QVERIFY(!velmo_->window().progressBar()->isVisible());

        // The remarks just given are found at once by the menu's deletion.
        controls().编辑框_发送间隔->setText(u"0"_s);
        controls().菜单_删除僵尸备注->trigger();
        QTRY_VERIFY(!dialogs_->messages.isEmpty());
        QVERIFY(dialogs_->messages.last().startsWith(u"删除僵尸备注结束，共删除:"_s));
        // Each zombie has its own remark from before the run back, or none.
        for (const SimContact& before : test::screeningScenario(20, 3, 2).contacts) {
            if (!zombies.contains(before.userName)) continue;
            const bool own = !isZombieRemark(fromUtf8(before.remarkName));
            QCOMPARE(*fixture_->service().remarkOf(before.userName), own ? before.remarkName : std::string());
        }
    }

    void stopButtonEndsTheRunAndPauseHoldsIt() {
        logIn();
        controls().编辑框_发送间隔->setText(u"100000"_s);  // a second between friends
        QTest::mouseClick(controls().按钮_暂停群发, Qt::LeftButton);
        QCOMPARE(controls().按钮_暂停群发->text(), u"继续"_s);
        clickStart();
        QTest::qWait(300);
        QVERIFY(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxsendmsg").empty());  // paused before the first friend
        QTest::mouseClick(controls().按钮_暂停群发, Qt::LeftButton);
        QCOMPARE(controls().按钮_暂停群发->text(), u"暂停"_s);
        QTRY_COMPARE(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxsendmsg").size(), std::size_t(1));

        clickStart();
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);
        const QString cell = shown(controls().超级列表框_好友, 0, 4);
        QTest::qWait(400);
        QCOMPARE(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxsendmsg").size(), std::size_t(1));
        QCOMPARE(shown(controls().超级列表框_好友, 0, 4), cell);
        QVERIFY(tickShown(0));
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);
    }

    void refreshListDuringARunIsRefused() {
        logIn();
        controls().编辑框_发送间隔->setText(u"100000"_s);  // a second between friends
        clickStart();
        QTRY_COMPARE(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxsendmsg").size(), std::size_t(1));
        state().friendRows().setTicked(6, false);  // the user unticks a friend the run has not reached
        const auto pages = fixture_->sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size();

        // Greyed out, saying why, before anyone clicks.
        for (const QString& tip : {controls().菜单_刷新列表->toolTip(), controls().标签_导入名单->toolTip()}) {
            QCOMPARE(tip, u"正在检测或备注，结束或点“停止”后可用"_s);
        }
        QVERIFY(!controls().菜单_刷新列表->isEnabled());
        QVERIFY(!controls().标签_导入名单->isEnabled());
        controls().菜单_刷新列表->trigger();
        dialogs_->fileToOpen = QString::fromStdString((fixture_->runDir() / "群发信息.txt").string());
        QTest::mouseClick(controls().标签_导入名单, Qt::LeftButton);
        QVERIFY(dialogs_->openedIn.isEmpty());  // no file dialog: the import is refused as well

        QCOMPARE(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size(), pages);
        QVERIFY(!tickShown(6));
        QCOMPARE(controls().超级列表框_好友->model()->rowCount(), 20);
        clickStart();
        QVERIFY(!tickShown(6));
        QTRY_VERIFY(controls().菜单_刷新列表->isEnabled() && controls().标签_导入名单->isEnabled());
    }

    void remarkOptionsExcludeEachOther() {
        QCheckBox* zombies = controls().选择框_备注僵尸粉;
        QCheckBox* all = controls().选择框_备注所有;
        QVERIFY(zombies->isChecked() && !all->isChecked());
        all->click();
        QTRY_VERIFY(!zombies->isChecked());
        QVERIFY(!state().screeningOptions().remarkZombies && state().screeningOptions().remarkAll);
        zombies->click();
        QTRY_VERIFY(!all->isChecked());
        zombies->click();  // unticking leaves the other as it is
        QVERIFY(!zombies->isChecked() && !all->isChecked());
        QVERIFY(!state().screeningOptions().remarkZombies);

        controls().单选框_发完再备注->click();
        QVERIFY(!state().screeningOptions().remarkWhileSending);
        QCOMPARE(state().screeningOptions().sendInterval, "20000");
    }

    void doubleClickEditsOneRemark() {
        logIn();
        dialogs_->inputs = {u"老同学"_s};
        QTreeView* friends = controls().超级列表框_好友;
        const QRect cell = friends->visualRect(friends->model()->index(1, 1));
        // The view takes a double-click only on the row the press went to.
        QTest::mouseClick(friends->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(friends->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(dialogs_->inputTitles, QStringList{u"新的备注名"_s});
        const std::string userName = state().contacts().friendAt(1)->userName;
        QTRY_COMPARE(shown(friends, 1, 3), u"老同学"_s);
        QCOMPARE(QString::fromStdString(*fixture_->service().remarkOf(userName)), u"老同学"_s);
    }

    void editorShowsSavesAndCancels() {
        std::filesystem::remove(massFile());
        QString shownText;
        dialogs_->duringModal = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<MassMessageEditor&>(dialog);
            shownText = editor.controls().编辑框_群发内容->toPlainText();
            editor.controls().按钮_取消编辑->click();
        };
        QTest::mouseClick(controls().按钮_编辑, Qt::LeftButton);
        QCOMPARE(dialogs_->modalTitles.last(), u"群发内容编辑"_s);
        QCOMPARE(shownText, u"你好"_s);
        QVERIFY(!std::filesystem::exists(massFile()));

        dialogs_->duringModal = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<MassMessageEditor&>(dialog);
            editor.controls().编辑框_群发内容->setPlainText(u"你好|在吗\n\n周末好\\一起吃饭"_s);
            editor.controls().按钮_确定编辑->click();
            QCOMPARE(editor.result(), int(QDialog::Accepted));
        };
        QTest::mouseClick(controls().按钮_编辑, Qt::LeftButton);
        QCOMPARE(readFileBytes(massFile()), fromUtf8("你好|在吗\r\n\r\n周末好\\一起吃饭"));
        QCOMPARE(state().massMessageLines(), (std::vector<Text>{fromUtf8("你好|在吗"), fromUtf8("周末好\\一起吃饭")}));

        // Opening again shows the file; a save that cannot be written keeps the editor and the old file.
        const auto blocker = fixture_->runDir() / "群发信息.txt.velmo-tmp";
        std::filesystem::create_directory(blocker);
        dialogs_->duringModal = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<MassMessageEditor&>(dialog);
            shownText = editor.controls().编辑框_群发内容->toPlainText();
            editor.controls().编辑框_群发内容->setPlainText(u"新的"_s);
            editor.controls().按钮_确定编辑->click();
            QVERIFY(editor.result() != int(QDialog::Accepted));
            editor.controls().按钮_取消编辑->click();
        };
        QTest::mouseClick(controls().按钮_编辑, Qt::LeftButton);
        QCOMPARE(shownText, u"你好|在吗\n\n周末好\\一起吃饭"_s);
        QVERIFY(dialogs_->messages.last().startsWith(u"保存失败"_s));
        QCOMPARE(readFileBytes(massFile()), fromUtf8("你好|在吗\r\n\r\n周末好\\一起吃饭"));
        QCOMPARE(state().massMessageLines().size(), std::size_t(2));
    }
};

QTEST_MAIN(ScreeningTest)
#include "screening_test.moc"
