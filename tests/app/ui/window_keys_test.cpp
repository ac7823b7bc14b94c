// The main window worked from the keyboard: Enter finds, Space ticks the current
// row, the link labels take the focus and Enter, Tab follows the layout.

#include "app/ui/list_table_model.h"
#include "app/ui/main_window.h"
#include "core/list_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace velmo;
using namespace Qt::StringLiterals;

class WindowKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void enterInTheFindBoxFinds();
    void spaceTicksAndUnticksTheCurrentRow();
    void linkLabelsTakeTheFocusAndEnter();
    void tabFollowsTheLayout();

private:
    MainWindow m_window;
};

void WindowKeysTest::initTestCase() {
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    QApplication::setActiveWindow(&m_window);
}

void WindowKeysTest::enterInTheFindBoxFinds() {
    const auto& c = m_window.controls();
    QSignalSpy found(c.按钮_查找, &QPushButton::clicked);
    c.编辑框_查找->setFocus();
    c.编辑框_查找->setText(u"张"_s);
    QTest::keyClick(c.编辑框_查找, Qt::Key_Return);
    QCOMPARE(found.count(), 1);
    QTest::keyClick(c.编辑框_查找, Qt::Key_Enter);  // the keypad's
    QCOMPARE(found.count(), 2);
}

void WindowKeysTest::spaceTicksAndUnticksTheCurrentRow() {
    QTreeView* list = m_window.controls().超级列表框_好友;
    ListTable table(5);
    table.resetRows({{"1", "a"}, {"2", "b"}, {"3", "c"}}, false);
    list->setModel(new ListTableModel(table, MainWindow::friendColumns(), list));
    list->setFocus();

    struct Case {
        int column;  // the cell of row 1 that has the focus
        bool tickedAfter;
    };
    for (const Case& step : {Case{2, true}, Case{0, false}, Case{4, true}}) {
        list->setCurrentIndex(list->model()->index(1, step.column));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(table.ticked(1), step.tickedAfter);
        QVERIFY(!table.ticked(0) && !table.ticked(2));
    }
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);  // Ctrl+Space selects, it does not tick
    QVERIFY(table.ticked(1));
    delete list->model();
}

void WindowKeysTest::linkLabelsTakeTheFocusAndEnter() {
    const auto labels = m_window.findChildren<ClickableLabel*>();
    QCOMPARE(labels.size(), 4);
    for (ClickableLabel* label : labels) {
        QVERIFY2(label->focusPolicy() & Qt::TabFocus, qPrintable(label->objectName()));
        QVERIFY(!label->accessibleName().isEmpty());
        QSignalSpy clicked(label, &ClickableLabel::clicked);
        label->setFocus();
        QVERIFY(label->hasFocus());
        QTest::keyClick(label, Qt::Key_Return);
        QTest::keyClick(label, Qt::Key_Space);
        QTest::keyClick(label, Qt::Key_A);  // no other key works it
        QCOMPARE(clicked.count(), 2);
    }
}

void WindowKeysTest::tabFollowsTheLayout() {
    const auto& c = m_window.controls();
    // Down the friends' column row by row, then the zombies' column, then 登录.
    const QList<QWidget*> expected = {
        c.标签_导出群成员信息, c.标签_导出好友信息, c.选择框_好友全选, c.超级列表框_好友, c.按钮_编辑,
        c.选择框_备注僵尸粉, c.选择框_备注所有, c.单选框_边发边备注, c.单选框_发完再备注, c.编辑框_查找,
        c.按钮_查找, c.单选框_查找后取消, c.单选框_查找后选择, c.编辑框_发送间隔, c.编辑框_失败暂停,
        c.按钮_开始群发, c.按钮_暂停群发, c.标签_导入名单, c.标签_导出名单, c.超级列表框_不是好友, c.按钮_登录};
    QList<QWidget*> chain;
    QWidget* at = expected.front();
    do {
        if (expected.contains(at)) chain << at;
        at = at->nextInFocusChain();
    } while (at != expected.front());
    QCOMPARE(chain, expected);

    // And Tab takes that chain: from the find box to its button, from 暂停 to 导入名单.
    for (const auto& [from, to] : {std::pair{static_cast<QWidget*>(c.编辑框_查找), static_cast<QWidget*>(c.按钮_查找)},
                                   std::pair{static_cast<QWidget*>(c.按钮_暂停群发), static_cast<QWidget*>(c.标签_导入名单)}}) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), to);
    }
}

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
