/*
 * Connects the main window's widgets to Program. It sets the list models and column widths of both
 * lists and routes buttons, menu actions and clickable labels to the program, screening and export
 * calls. It also mirrors the run's option controls into ProgramState's screening options. Commands
 * that would discard results ask agreesToLose first. The lambdas capture the program, state,
 * window and dialogs by reference, so these must live as long as the window's connections.
 */
#include "app/ui/command_wiring.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <algorithm>

#include "app/program.h"
#include "app/ui/dialogs.h"
#include "app/ui/list_keys.h"
#include "app/ui/history_window.h"
#include "app/ui/list_table_model.h"
#include "app/ui/mass_editor_commands.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_text.h"
#include "contacts/exports.h"
#include "contacts/friend_list_view.h"
#include "text/code_pages.h"

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

// The model is parented to the view and deleted with it. The widths go to columns 0, 1, 2… in
// order, then column 0 is widened, never narrowed, to fit six zeros plus 12 pixels.
void showTable(QTreeView* view, ListTable& table, const QStringList& headers, std::initializer_list<int> widths) {
    view->setModel(new ListTableModel(table, headers, view));
    int column = 0;
    for (const int width : widths) view->header()->resizeSection(column++, width);
    // 编号 shows every digit of a list of tens of thousands, at any scale.
    view->header()->resizeSection(0, std::max(view->header()->sectionSize(0),
                                              view->fontMetrics().horizontalAdvance(u"000000"_s) + 12));
}

std::vector<int> highlightedRows(QTreeView* view) {
    std::vector<int> rows;
    // Only the row of each highlighted entry is kept, sorted ascending before it is returned.
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Keeps one of the run's settings in the core's state as its control changes.
template <class Control, class Signal, class Change>
void keepOption(Control* control, Signal signal, ProgramState& state, Change change) {
    // The connection's context is the control itself, so the update stops when the control is
    // destroyed; `state` must outlive it.
    QObject::connect(control, signal, control, [&state, change](const auto& value) {
        state.updateScreeningOptions([&](ScreeningOptions& options) { change(options, value); });
    });
}

// The core reads the run's settings from its own state, never from a widget.
void wireScreeningOptions(const MainWindowControls& c, ProgramState& state) {
    keepOption(c.编辑框_发送间隔, &QLineEdit::textChanged, state,
               [](ScreeningOptions& o, const QString& text) { o.sendInterval = fromQString(text); });
    keepOption(c.编辑框_失败暂停, &QLineEdit::textChanged, state,
               [](ScreeningOptions& o, const QString& text) { o.failurePause = fromQString(text); });
    keepOption(c.选择框_备注僵尸粉, &QCheckBox::toggled, state, [](ScreeningOptions& o, bool on) { o.remarkZombies = on; });
    keepOption(c.选择框_备注所有, &QCheckBox::toggled, state, [](ScreeningOptions& o, bool on) { o.remarkAll = on; });
    keepOption(c.单选框_边发边备注, &QRadioButton::toggled, state,
               [](ScreeningOptions& o, bool on) { o.remarkWhileSending = on; });
    // The options are seeded from the controls' current values, so they are right before any
    // control changes.
    state.updateScreeningOptions([&c](ScreeningOptions& o) {
        o = {.sendInterval = fromQString(c.编辑框_发送间隔->text()),
             .failurePause = fromQString(c.编辑框_失败暂停->text()),
             .remarkZombies = c.选择框_备注僵尸粉->isChecked(),
             .remarkAll = c.选择框_备注所有->isChecked(),
             .remarkWhileSending = c.单选框_边发边备注->isChecked()};
    });
}

}  // namespace

void wireCommands(MainWindow& window, Program& program, Dialogs& dialogs) {
    const auto& c = window.controls();
    ProgramState& state = program.state();
    // The widths follow the columns of friendColumns and zombieColumns in order.
    showTable(c.超级列表框_好友, state.friendRows(), MainWindow::friendColumns(), {50, 130, 40, 130, 50});
    showTable(c.超级列表框_不是好友, state.zombieRows(), MainWindow::zombieColumns(), {40, 100, 130, 40});

    QObject::connect(c.按钮_登录, &QPushButton::clicked, &window, [&program] { program.loginButtonClicked(); });
    QObject::connect(c.菜单_扫码登录, &QAction::triggered, &window, [&program] { program.scanLoginClicked(); });
    QObject::connect(c.菜单_退出登录, &QAction::triggered, &window, [&program] {
        if (program.agreesToLose(Program::Loss::logOut)) program.logOut();
    });
    QObject::connect(c.菜单_刷新列表, &QAction::triggered, &window, [&program] {
        if (program.agreesToLose(Program::Loss::refresh)) program.refreshContacts();
    });

    QObject::connect(c.选择框_好友全选, &QCheckBox::clicked, &window,
                     [&state](bool ticked) { toggleAllFriends(state, ticked); });
    QObject::connect(c.菜单_选择, &QAction::triggered, &window,
                     [&state, &c] { tickHighlightedRows(state, highlightedRows(c.超级列表框_好友), true); });
    QObject::connect(c.菜单_取消选择, &QAction::triggered, &window,
                     [&state, &c] { tickHighlightedRows(state, highlightedRows(c.超级列表框_好友), false); });
    QObject::connect(c.菜单_标记僵尸, &QAction::triggered, &window, [&program] {
        // The count of newly ticked rows picks the message: 0 says no friend is marked, otherwise
        // it says how many were ticked.
        const int ticked = tickZombieRows(program.state());
        program.view().setStatusText(StatusPart::message, ticked == 0 ? fromUtf8("没有已标记为僵尸的好友")
                                                    : fromUtf8("已勾选") + std::to_string(ticked) + fromUtf8("个僵尸粉"));
    });
    QObject::connect(c.按钮_查找, &QPushButton::clicked, &window, [&state, &c] {
        // The checked radio button is passed as the flag that decides how the found rows are
        // ticked.
        findFriends(state, fromQString(c.编辑框_查找->text()), c.单选框_查找后取消->isChecked());
    });
    QObject::connect(c.标签_导入名单, &ClickableLabel::clicked, &window, [&program, &dialogs, &window] {
        // The run directory holds the lists Velmo exported, so the dialog starts there.
        const QString runDir = QString::fromStdString(program.state().settings().runDir.string());
        // The dialog opens only through Program::importNameList, so no file is asked for while the
        // lists are in use.
        program.importNameList([&] { return dialogs.openFileName(&window, QString(), runDir).toStdString(); });
    });

    wireScreeningOptions(c, state);
    for (QLineEdit* box : {c.编辑框_发送间隔, c.编辑框_失败暂停}) {
        QObject::connect(box, &QLineEdit::textChanged, &window, [&window, &program](const QString& text) {
            // A hint starting with 请先填写 in status part 1 is cleared as soon as either box gets
            // some text.
            if (!text.isEmpty() && window.statusPart(1).startsWith(u"请先填写"_s)) program.view().setStatusText(StatusPart::message, {});
        });
    }
    ScreeningCommands& screening = program.screening();
    // The button toggles a run on and off, while the menu item only starts one.
    QObject::connect(c.按钮_开始群发, &QPushButton::clicked, &window, [&screening] { screening.toggleRun(); });
    QObject::connect(c.菜单_开始筛选, &QAction::triggered, &window, [&screening] { screening.startRun(); });
    QObject::connect(c.按钮_暂停群发, &QPushButton::clicked, &window, [&screening] { screening.togglePause(); });
    QObject::connect(c.选择框_备注僵尸粉, &QCheckBox::clicked, &window,
                     [&screening](bool ticked) { screening.onRemarkZombiesOption(ticked); });
    QObject::connect(c.选择框_备注所有, &QCheckBox::clicked, &window,
                     [&screening](bool ticked) { screening.onRemarkAllOption(ticked); });
    QObject::connect(c.超级列表框_好友, &QAbstractItemView::doubleClicked, &window,
                     [&program](const QModelIndex& index) { program.editRemarkName(index.row()); });
    // Keys on the current friend row open the same remark edit as a double-click.
    letKeysEditTheCurrentRow(c.超级列表框_好友, [&program](int row) { program.editRemarkName(row); });
    QObject::connect(c.菜单_删除僵尸备注, &QAction::triggered, &window, [&program] {
        if (program.agreesToLose(Program::Loss::zombieRemarks)) program.deleteZombieRemarks();
    });
    QObject::connect(c.按钮_编辑, &QPushButton::clicked, &window,
                     [&window, &state, &dialogs] { openMassEditor(&window, state, dialogs); });

    MainView& view = program.view();
    QObject::connect(c.菜单_导出粉丝, &QAction::triggered, &window, [&state, &view] { exportFans(state, view); });
    QObject::connect(c.菜单_导出僵尸, &QAction::triggered, &window, [&state, &view] { exportZombies(state, view); });
    QObject::connect(c.标签_导出名单, &ClickableLabel::clicked, &window, [&state, &view] { exportZombies(state, view); });
    QObject::connect(c.标签_导出好友信息, &ClickableLabel::clicked, &window,
                     [&state, &view] { exportFriendDetails(state, view); });
    QObject::connect(c.菜单_导出表格, &QAction::triggered, &window, [&state, &view] { exportFriendSheet(state, view); });
    // The QPointer goes null when the window, deleted on close, is gone, so the next trigger
    // builds a new window. Otherwise the open window reloads its rows and is brought to the front.
    // The lambda is mutable so it can store the new window.
    QObject::connect(c.菜单_检测记录, &QAction::triggered, &window, [&window, &program, open = QPointer<HistoryWindow>()]() mutable {
        if (!open) {
            open = new HistoryWindow(program.journal(), program.view(), program.state().runPath("检测记录.csv"), &window);
            open->setAttribute(Qt::WA_DeleteOnClose);
        } else {
            open->reload();
        }
        open->show();
        open->raise();
        open->activateWindow();
    });
    QObject::connect(c.标签_导出群成员信息, &ClickableLabel::clicked, &window, [&program] { program.exportGroupMembers(); });
}

}  // namespace velmo
