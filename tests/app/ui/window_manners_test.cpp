// What a user of a desktop program expects of the main window's controls:
// number boxes that take numbers only, a remark box that says whose remark it
// is and holds it, F2 and Enter for it, an editor that asks before throwing
// typing away, and a window that opens where it was left.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <QTreeView>
#include <QValidator>

#include "app/ui/mass_message_editor.h"
#include "app/ui/qt_text.h"
#include "core/run_settings.h"
#include "text/text_files.h"
#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

// Qt Test calls init before and cleanup after each test slot, so every test starts from a freshly
// set-up scenario and fresh dialog stubs, and nothing one test types or answers carries into the
// next.
class WindowMannersTest : public QObject, test::WindowTestBase {
    Q_OBJECT

private:
    // Every test logs in with the same argument, matching the first argument given to the scenario
    // in init.
    void logIn() { WindowTestBase::logIn(6); }

private Q_SLOTS:
    void init() {
        WindowTestBase::init(test::screeningScenario(6, 1, 0), test::autoConfirmOptions());
    }
    void cleanup() { WindowTestBase::cleanup(); }

    void numberBoxesTakeDigitsOnlyAndAnEmptyOneIsRefused() {
        for (QLineEdit* box : {controls().编辑框_发送间隔, controls().编辑框_失败暂停}) {
            // Selecting all first makes the typed keys replace whatever the box held.
            box->selectAll();
            QTest::keyClicks(box, u"12ab-3.5"_s);
            // The validator rejects each letter, the minus sign and the dot as it is typed:
            // "12ab-3.5" keeps only 1, 2, 3 and 5.
            QCOMPARE(box->text(), u"1235"_s);
            QTest::keyClicks(box, u"6789"_s);  // seven digits at most
            QCOMPARE(box->text(), u"1235678"_s);
            QString fullWidth = u"１"_s;  // a digit to Unicode, not to the number reading
            int position = 0;
            // The validator is called directly here, because typing cannot show the difference
            // between rejecting the character and converting it.
            QCOMPARE(box->validator()->validate(fullWidth, position), QValidator::Invalid);
        }
        logIn();
        controls().编辑框_发送间隔->clear();
        clickStart();
        QCOMPARE(velmo_->window().statusPart(1), u"请先填写操作间隔（毫秒）"_s);
        // The button still reads 开始, so the refused start never began a run.
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);
        controls().编辑框_发送间隔->setText(u"0"_s);
        controls().编辑框_失败暂停->clear();
        clickStart();
        QCOMPARE(velmo_->window().statusPart(1), u"请先填写失败暂停（秒）"_s);
        // The wait gives a wrongly started run time to send before the fixture is checked for send
        // requests.
        QTest::qWait(100);
        QVERIFY(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxsendmsg").empty());
    }

    void theRemarkBoxSaysWhoseRemarkAndF2OpensIt() {
        logIn();
        QTreeView* friends = controls().超级列表框_好友;
        // The record is copied before the edit, so the question and the initial value are compared
        // with the remark as it was.
        const ContactRecord second = *state().contacts().friendAt(1);
        friends->setFocus();
        friends->setCurrentIndex(friends->model()->index(1, 1));
        dialogs_->inputs = {u"老同学"_s};
        QTest::keyClick(friends, Qt::Key_F2);
        QCOMPARE(dialogs_->inputTitles, QStringList{u"新的备注名"_s});
        QCOMPARE(dialogs_->questions.last(),
                 u"微信名称："_s + qText(second.nickName) + u"\n当前备注："_s + qText(second.remarkName));
        QCOMPARE(dialogs_->inputInitials.last(), qText(second.remarkName));
        // QTRY lets the new remark reach column 3 after event processing rather than requiring it
        // at once.
        QTRY_COMPARE(friends->model()->index(1, 3).data().toString(), u"老同学"_s);

        // Enter does the same, and the box now holds the remark just given.
        dialogs_->inputs = {};
        QTest::keyClick(friends, Qt::Key_Return);
        QCOMPARE(dialogs_->inputInitials.last(), u"老同学"_s);
    }

    void escapeInTheEditorAsksBeforeThrowingTypingAway() {
        int closedWithout = 0;
        dialogs_->duringModal = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<MassMessageEditor&>(dialog);
            QTest::keyClick(&editor, Qt::Key_Escape);  // nothing typed: closes without a question
            // Rejected is the dialog result Escape leaves when no question intervenes.
            closedWithout += editor.result() == QDialog::Rejected ? 1 : 0;
        };
        QTest::mouseClick(controls().按钮_编辑, Qt::LeftButton);
        QCOMPARE(closedWithout, 1);
        QVERIFY(dialogs_->questions.isEmpty());

        bool stayedOpen = false;
        // The first question is answered false, which keeps the editor open; the second is
        // answered true, which lets it close.
        dialogs_->answers = {false, true};
        dialogs_->duringModal = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<MassMessageEditor&>(dialog);
            // Shown explicitly so that isVisible reports whether each Escape actually closed it.
            editor.show();
            editor.controls().编辑框_群发内容->setPlainText(u"改过的"_s);
            QTest::keyClick(&editor, Qt::Key_Escape);  // "取消" in the question: the typing stays
            stayedOpen = editor.isVisible();
            QTest::keyClick(&editor, Qt::Key_Escape);  // "确定": thrown away
            QVERIFY(!editor.isVisible());
        };
        QTest::mouseClick(controls().按钮_编辑, Qt::LeftButton);
        QVERIFY(stayedOpen);
        // Both questions come from the second pass; the first pass asked nothing.
        QCOMPARE(dialogs_->questions.size(), 2);
        QCOMPARE(dialogs_->questions.first(), u"发送内容已修改，不保存就关闭吗？"_s);
        // The message file still holds 你好, not the discarded 改过的.
        QCOMPARE(readFileBytes(fixture_->runDir() / "群发信息.txt"), fromUtf8("你好"));
    }

    void aRunSaysWhatItWillDoBeforeItStarts() {
        logIn();
        controls().编辑框_发送间隔->setText(u"2000"_s);
        // Choice 1 is the second button of 开始|取消.
        dialogs_->choices = {1};  // "取消"
        clickStart();
        QCOMPARE(dialogs_->choiceButtons.last(), u"开始|取消"_s);
        QCOMPARE(dialogs_->questions.last(),
                 u"将给6位勾选的好友发送消息，他们每一位（包括真正的好友）都会收到这条消息。\n"
                 u"按当前间隔2000毫秒，预计用时约0分0秒。\n找到的僵尸粉原有的备注会被编号备注替换，点“删除僵尸备注”时恢复。\n"
                 u"删除了你、但关闭了“加我为朋友时需要验证”的好友仍会收到消息，微信不给提示，这样的好友查不出来。\n"
                 u"间隔不到3秒：服务会限制发送过快的帐号，消息可能被拒收。"_s);  // the waits are scaled, and so is the estimate
        // The cancelled run neither started nor sent anything, as the next checks confirm.
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);
        QTest::qWait(100);
        QVERIFY(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxsendmsg").empty());

        // Remark-all says it remarks the ticked friends.
        controls().选择框_备注所有->click();
        // Unticking row 0 leaves five of the six friends ticked, which is the count the question
        // must give.
        controls().超级列表框_好友->model()->setData(controls().超级列表框_好友->model()->index(0, 0), Qt::Unchecked,
                                                  Qt::CheckStateRole);
        dialogs_->choices = {-1};  // closed without a choice
        clickStart();
        QCOMPARE(dialogs_->questions.last(), u"将按性别和地区给5位勾选的好友设置备注（手机上的备注也会改变）。"_s);
        QCOMPARE(controls().按钮_开始群发->text(), u"开始"_s);
        // Closing the question without a choice sends no remark request.
        QVERIFY(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxoplog").empty());
    }

    void throwingResultsAwayIsAskedFirst() {
        logIn();
        // No results yet: logging out asks nothing.
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QVERIFY(dialogs_->questions.isEmpty());
        logIn();
        controls().编辑框_发送间隔->setText(u"20000"_s);  // 200 ms at the tests' scale: the notice comes meanwhile
        clickStart();
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 20000);
        QTRY_VERIFY(controls().超级列表框_不是好友->model()->rowCount() > 0);

        // Three cancels, one each for the 登录 button, the logout menu item and the refresh menu
        // item.
        dialogs_->choices = {1, 1, 1};  // "取消" each time
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        controls().菜单_退出登录->trigger();
        controls().菜单_刷新列表->trigger();
        QCOMPARE(dialogs_->questions.mid(dialogs_->questions.size() - 3),
                 (QStringList{u"退出登录将停止正在进行的操作，并清空好友列表和检测结果。确定退出吗？"_s,
                              u"退出登录将停止正在进行的操作，并清空好友列表和检测结果。确定退出吗？"_s,
                              u"刷新列表将重新读取好友，清除勾选和检测结果。确定刷新吗？"_s}));
        QCOMPARE(controls().按钮_登录->text(), u"退出"_s);
        QVERIFY(controls().超级列表框_不是好友->model()->rowCount() > 0);
        // Counting contact-page requests before and after a short wait shows that the cancelled
        // refresh fetched nothing.
        const std::size_t pages = fixture_->sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size();
        QTest::qWait(50);
        QCOMPARE(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxgetcontact").size(), pages);

        dialogs_->choices = {1};
        controls().菜单_删除僵尸备注->trigger();
        QCOMPARE(dialogs_->questions.last(), u"将清除所有好友的僵尸备注，恢复它们原有的备注，手机上的备注也随之改变。确定吗？"_s);
        // These remark requests come from the finished run, so the check after the wait can only
        // show whether the cancelled removal sent more.
        QVERIFY(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxoplog").size() > 0);  // the run's own remarks
        const std::size_t remarks = fixture_->sent("/cgi-bin/mmwebwx-bin/webwxoplog").size();
        QTest::qWait(50);
        QCOMPARE(fixture_->sent("/cgi-bin/mmwebwx-bin/webwxoplog").size(), remarks);

        // "确定" does it.
        QTest::mouseClick(controls().按钮_登录, Qt::LeftButton);
        QCOMPARE(controls().按钮_登录->text(), u"登录"_s);
        // QTRY because the result list empties after the logout is processed, not at the click.
        QTRY_COMPARE(controls().超级列表框_不是好友->model()->rowCount(), 0);
    }

    void theStatusSaysWhatIsHappeningDuringARun() {
        logIn();
        controls().编辑框_发送间隔->setText(u"20000"_s);  // 200 ms at the tests' scale
        clickStart();
        QTRY_VERIFY(velmo_->window().statusPart(1).startsWith(u"正在发送 "_s));
        const QString sending = velmo_->window().statusPart(1);
        // The prefix "正在发送 " is five characters. For "正在发送 3/6：张三", indexOf('/') is 6, so mid(5,
        // 1) gives "3".
        const int number = sending.mid(5, sending.indexOf(u'/') - 5).toInt();
        QVERIFY2(number >= 1 && sending.contains(u"/6："_s), qPrintable(sending));
        // The status counts friends from 1 and friendAt from 0, hence number - 1.
        const QString nickName = qText(state().contacts().friendAt(static_cast<std::size_t>(number - 1))->nickName);
        QVERIFY2(sending.endsWith(nickName), qPrintable(sending));

        QTest::mouseClick(controls().按钮_暂停群发, Qt::LeftButton);
        QCOMPARE(velmo_->window().statusPart(1), u"已暂停"_s);
        // The second click resumes the paused run, so the start button can then stop it.
        QTest::mouseClick(controls().按钮_暂停群发, Qt::LeftButton);
        // Clicking start during a run stops it, and the status reports how many of the six were
        // checked.
        clickStart();
        QVERIFY2(velmo_->window().statusPart(1).startsWith(u"已停止：已检测"_s) &&
                     velmo_->window().statusPart(1).endsWith(u"/6人"_s),
                 qPrintable(velmo_->window().statusPart(1)));

        // A fresh start runs to the end, so the summary covers the whole list.
        clickStart();
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 20000);
        QTRY_COMPARE(velmo_->window().statusPart(1), u"检测完成：共6人，删除1人，拉黑0人，已备注1人"_s);
        keepScreenshot("run-summary");
    }

    // The window's place is kept in velmo.ini beside the user's own lines, which stay byte for byte.
    void theWindowOpensWhereItWasLeft() {
        const std::filesystem::path file = settingsFilePath(fixture_->settings());
        const std::string agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
        // The user's lines mix a comment, CRLF endings and spaces around a value, so the check
        // shows the saved geometry is added without rewriting any of them.
        const std::string own = "; my settings\r\n[login]\r\nuser_agent=" + agent + "\r\nappid = wx782c26e4c19acffb \r\n";
        writeTextFile(file, own);
        RunSettings read = fixture_->settings();
        // Reading the login section first shows that the user's user_agent line is honoured as
        // written.
        readLoginSettings(read);
        QCOMPARE(QString::fromStdString(read.userAgent), QString::fromStdString(agent));
        velmo_->window().setGeometry(QRect(40, 60, 1000, 820));
        velmo_->window().close();
        // Taken after close, so it is the geometry that was saved.
        const QRect left = velmo_->window().geometry();
        // Destroying the application ends this session, so openWindow starts a fresh one that must
        // read the saved place back.
        velmo_.reset();
        QVERIFY(readTextFile(file).starts_with(own));
        openWindow();
        QCOMPARE(velmo_->window().geometry(), left);
    }
};

QTEST_MAIN(WindowMannersTest)
#include "window_manners_test.moc"
