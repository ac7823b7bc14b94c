// The main window made larger: the two lists take the room and their columns
// widen, no control comes to overlap another, and back at its own size every
// control is where it was. Cells cut short show their whole text as a tip.

#include "app/ui/cut_short_tips.h"
#include "app/ui/main_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <map>

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

QWidget* clientOf(MainWindow& window) { return window.findChild<QWidget*>(u"客户区"_s); }

// Every control the user works or reads, by name, where it lies in the client.
std::map<QString, QRect> controlPlaces(MainWindow& window) {
    QWidget* client = clientOf(window);
    std::map<QString, QRect> places;
    for (QWidget* control : client->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        const bool leaf = name.startsWith(u"按钮_"_s) || name.startsWith(u"选择框_"_s) || name.startsWith(u"单选框_"_s) ||
                          name.startsWith(u"编辑框_"_s) || name.startsWith(u"标签"_s) || name.startsWith(u"超级列表框_"_s) ||
                          name.startsWith(u"图片框_"_s);
        if (leaf) places[name] = QRect(control->mapTo(client, QPoint(0, 0)), control->size());
    }
    return places;
}

std::vector<int> columnWidths(QTreeView* list) {
    std::vector<int> widths;
    for (int column = 0; column < list->header()->count(); ++column) widths.push_back(list->header()->sectionSize(column));
    return widths;
}

void attachColumns(QTreeView* list, std::initializer_list<int> widths, QObject* owner) {
    auto* model = new QStandardItemModel(3, static_cast<int>(widths.size()), owner);
    list->setModel(model);
    int column = 0;
    for (const int width : widths) list->header()->resizeSection(column++, width);
}

}  // namespace

class WindowGrowthTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enlargingGivesTheListsTheRoom();
    void cutShortCellsShowTheirTextAsATip();
};

void WindowGrowthTest::enlargingGivesTheListsTheRoom() {
    MainWindow window;
    const auto& c = window.controls();
    attachColumns(c.超级列表框_好友, {50, 130, 40, 130, 50}, &window);
    attachColumns(c.超级列表框_不是好友, {50, 130, 130}, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize designSize = window.size();
    const auto designPlaces = controlPlaces(window);
    const QSize friendsAtDesign = c.超级列表框_好友->size();
    const QSize zombiesAtDesign = c.超级列表框_不是好友->size();
    const auto friendColumnsAtDesign = columnWidths(c.超级列表框_好友);

    const QSize extra(300, 200);
    window.resize(designSize + extra);
    QTRY_COMPARE(window.size(), designSize + extra);
    QCOMPARE(clientOf(window)->size(), window.centralWidget()->size());  // it fills the window, nothing scrolls

    QCOMPARE(c.超级列表框_好友->size(), friendsAtDesign + QSize(extra.width() / 2, extra.height()));
    QCOMPARE(c.超级列表框_不是好友->size(), zombiesAtDesign + QSize(extra.width() / 2, extra.height()));
    const auto friendColumns = columnWidths(c.超级列表框_好友);
    for (std::size_t column = 0; column + 1 < friendColumns.size(); ++column) {
        QVERIFY2(friendColumns[column] > friendColumnsAtDesign[column], qPrintable(QString::number(column)));
    }
    for (QTreeView* list : {c.超级列表框_好友, c.超级列表框_不是好友}) {
        QVERIFY2(list->header()->length() <= list->viewport()->width(), "the columns fit: nothing scrolls sideways");
    }

    // No two controls overlap that did not already (a link on a box's title row lies in the box's frame).
    const auto places = controlPlaces(window);
    QCOMPARE(places.size(), designPlaces.size());
    for (const auto& [name, place] : places) {
        QVERIFY2(clientOf(window)->rect().contains(place), qPrintable(name));
        for (const auto& [otherName, otherPlace] : places) {
            if (name >= otherName || !place.intersects(otherPlace)) continue;
            QVERIFY2(designPlaces.at(name).intersects(designPlaces.at(otherName)), qPrintable(name + u" / "_s + otherName));
        }
    }
    // The 登录 button keeps its corner; the controls under the friends keep their place under them.
    QCOMPARE(places.at(u"按钮_登录"_s), designPlaces.at(u"按钮_登录"_s).translated(extra.width(), extra.height()));
    QCOMPARE(places.at(u"按钮_开始群发"_s), designPlaces.at(u"按钮_开始群发"_s).translated(0, extra.height()));

    window.resize(designSize);
    QTRY_COMPARE(window.size(), designSize);
    QCOMPARE(controlPlaces(window), designPlaces);
    QCOMPARE(columnWidths(c.超级列表框_好友), friendColumnsAtDesign);
}

void WindowGrowthTest::cutShortCellsShowTheirTextAsATip() {
    MainWindow window;
    QTreeView* list = window.controls().超级列表框_好友;
    auto* model = new QStandardItemModel(2, 5, &window);
    const QString longRemark = u"A0000Tarsel检测僵尸粉删除了你的好友备注"_s;
    model->setItem(0, 3, new QStandardItem(longRemark));
    model->setItem(1, 3, new QStandardItem(u"张三"_s));
    list->setModel(model);
    list->header()->resizeSection(3, 130);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto* tips = dynamic_cast<CutShortTips*>(list->itemDelegate());
    QVERIFY(tips != nullptr);
    QVERIFY(tips->cutsShort(list, model->index(0, 3)));
    QVERIFY(!tips->cutsShort(list, model->index(1, 3)));
    QVERIFY(!tips->cutsShort(list, model->index(0, 0)));  // empty

    const auto hoverOver = [&](int row) {
        const QPoint at = list->visualRect(model->index(row, 3)).center();
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
    };
    hoverOver(0);
    QTRY_COMPARE(QToolTip::text(), longRemark);
    hoverOver(1);
    QTRY_VERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());

    // Made wide enough, the long text is no longer cut short.
    list->header()->resizeSection(3, 400);
    QVERIFY(!tips->cutsShort(list, model->index(0, 3)));
}

QTEST_MAIN(WindowGrowthTest)
#include "window_growth_test.moc"
