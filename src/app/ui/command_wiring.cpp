#include "app/ui/command_wiring.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <algorithm>

#include "app/program.h"
#include "app/ui/dialogs.h"
#include "app/ui/list_table_model.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_text.h"
#include "contacts/friend_list_view.h"

namespace velmo {
namespace {

void showTable(QTreeView* view, ListTable& table, const QStringList& headers, std::initializer_list<int> widths) {
    view->setModel(new ListTableModel(table, headers, view));
    int column = 0;
    for (const int width : widths) view->header()->resizeSection(column++, width);
}

std::vector<int> highlightedRows(QTreeView* view) {
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

void wireCommands(MainWindow& window, Program& program, Dialogs& dialogs) {
    const auto& c = window.controls();
    ProgramState& state = program.state();
    showTable(c.超级列表框_好友, state.friendRows(), MainWindow::friendColumns(), {50, 130, 40, 130, 50});
    showTable(c.超级列表框_不是好友, state.zombieRows(), MainWindow::zombieColumns(), {50, 130, 130});

    QObject::connect(c.按钮_登录, &QPushButton::clicked, &window, [&program] { program.loginButtonClicked(); });
    QObject::connect(c.菜单_扫码登录, &QAction::triggered, &window, [&program] { program.runLoginSequence(); });
    QObject::connect(c.菜单_退出登录, &QAction::triggered, &window, [&program] { program.logOut(); });
    QObject::connect(c.菜单_刷新列表, &QAction::triggered, &window, [&program] { program.refreshContacts(); });

    QObject::connect(c.选择框_好友全选, &QCheckBox::clicked, &window,
                     [&state](bool ticked) { toggleAllFriends(state, ticked); });
    QObject::connect(c.菜单_选择, &QAction::triggered, &window,
                     [&state, &c] { tickHighlightedRows(state, highlightedRows(c.超级列表框_好友), true); });
    QObject::connect(c.菜单_取消选择, &QAction::triggered, &window,
                     [&state, &c] { tickHighlightedRows(state, highlightedRows(c.超级列表框_好友), false); });
    QObject::connect(c.菜单_标记僵尸, &QAction::triggered, &window, [&state] { tickZombieRows(state); });
    QObject::connect(c.按钮_查找, &QPushButton::clicked, &window, [&state, &c] {
        findFriends(state, fromQString(c.编辑框_查找->text()), c.单选框_查找后取消->isChecked());
    });
    QObject::connect(c.标签_导入名单, &ClickableLabel::clicked, &window, [&state, &dialogs, &window] {
        importNameList(state, [&] { return dialogs.openFileName(&window, QString()).toStdString(); });
    });
}

}  // namespace velmo
