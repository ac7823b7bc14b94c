/*
 * Lists past runs from the journal and, for a chosen run, the zombies it found, and exports both
 * to CSV. Every read goes through readThenShow: the work is posted to the journal, which calls it
 * with its database, and the result comes back through a queued call to a show step that runs only
 * while the window exists. reload fills the run list at construction. Choosing a row loads that
 * run's zombies, and m_shownRun discards answers for a run no longer chosen.
 */
#include "app/ui/history_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/history_exports.h"
#include "app/ui/window_font.h"
#include "app/ui/qt_text.h"
#include "app/ui/screen_fit.h"
#include "core/main_view.h"
#include "core/save_failure.h"
#include "history/run_journal.h"
#include "text/code_pages.h"
#include "text/text_files.h"

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

// Each run row keeps its run id in column 0 under this role, for onRunChosen to read.
constexpr int kRunIdRole = Qt::UserRole;

// Single selection lets onRunChosen use only the first selected row; columns size to their
// contents.
QTreeWidget* listOf(QWidget* parent, const QString& name, const QStringList& headers) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(name);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

// A count the run may not have: a run that did not finish, or the account's first, compares with none.
QString countText(int count) { return count < 0 ? QString() : QString::number(count); }

QPushButton* buttonOf(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    return button;
}

}  // namespace

// csvFile is where the run export goes; the zombie export is written in the same directory.
HistoryWindow::HistoryWindow(RunJournal& journal, MainView& view, std::filesystem::path csvFile, QWidget* parent)
    : QDialog(parent), m_journal(journal), m_view(view), m_csvFile(std::move(csvFile)) {
    setObjectName(u"检测记录"_s);
    setAccessibleName(u"检测记录"_s);
    setWindowTitle(u"检测记录"_s);
    setFont(windowFont());
    setModal(false);
    resize(860, 560);

    auto& c = m_controls;
    c.列表_检测记录 = listOf(this, u"列表_检测记录"_s,
                             {u"开始"_s, u"检测人数"_s, u"删除"_s, u"拉黑"_s, u"僵尸"_s, u"已备注"_s, u"新增"_s,
                              u"恢复"_s, u"结束方式"_s});
    c.标签_僵尸 = new QLabel(u"选择一次检测，查看它找到的僵尸粉"_s, this);
    c.标签_僵尸->setObjectName(u"标签_僵尸"_s);
    c.标签_僵尸->setAccessibleName(u"标签_僵尸"_s);
    c.列表_僵尸 = listOf(this, u"列表_僵尸"_s,
                         {u"微信名称"_s, u"备注名称"_s, u"类型"_s, u"新增"_s, u"提示时间"_s, u"提示内容"_s});
    c.按钮_导出 = buttonOf(this, u"按钮_导出"_s, u"导出"_s);
    c.按钮_关闭 = buttonOf(this, u"按钮_关闭"_s, u"关闭"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(c.按钮_导出);
    buttons->addWidget(c.按钮_关闭);
    auto* layout = new QVBoxLayout(this);
    // The run list gets three parts of the spare height to the zombie list's two.
    layout->addWidget(c.列表_检测记录, 3);
    layout->addWidget(c.标签_僵尸);
    layout->addWidget(c.列表_僵尸, 2);
    layout->addLayout(buttons);

    connect(c.列表_检测记录, &QTreeWidget::itemSelectionChanged, this, [this] { onRunChosen(); });
    connect(c.按钮_导出, &QPushButton::clicked, this, [this] { exportRuns(); });
    connect(c.按钮_关闭, &QPushButton::clicked, this, &QDialog::close);
    fitIntoScreen(*this);
    reload();
}

// The window is held by QPointer, so a window destroyed before the answer arrives drops the
// result. The result is moved into the queued call and then into show, which runs on the
// application object's thread. Both lambdas are mutable so that their captures can be moved out.
template <class Work, class Show>
void HistoryWindow::readThenShow(Work work, Show show) {
    m_journal.post([window = QPointer<HistoryWindow>(this), work = std::move(work),
                    show = std::move(show)](QSqlDatabase& database) mutable {
        auto result = work(database);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, show = std::move(show), result = std::move(result)]() mutable {
                if (window) show(*window, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::reload() {
    // A closed database gives an empty list, so the window shows no runs instead of failing.
    readThenShow([](QSqlDatabase& database) { return database.isOpen() ? readRunSummaries(database) : std::vector<RunSummary>(); },
                 [](HistoryWindow& window, std::vector<RunSummary> runs) { window.showRuns(std::move(runs)); });
}

void HistoryWindow::showRuns(std::vector<RunSummary> runs) {
    QTreeWidget* list = m_controls.列表_检测记录;
    // Clearing removes any selected row, which can emit itemSelectionChanged; onRunChosen then
    // finds nothing chosen and returns.
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const RunSummary& run : runs) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(localTimeText(run.started)), QString::number(run.checked),
                        QString::number(run.deleted), QString::number(run.blocked), QString::number(run.zombies),
                        QString::number(run.remarked), countText(run.added), countText(run.restored), qText(run.how)});
        item->setData(0, kRunIdRole, run.id);
        items << item;
    }
    list->addTopLevelItems(items);
}

void HistoryWindow::onRunChosen() {
    const QList<QTreeWidgetItem*> chosen = m_controls.列表_检测记录->selectedItems();
    if (chosen.isEmpty()) return;
    // m_shownRun is set before the read is posted. If run 5 and then run 7 are chosen quickly, the
    // answer for 5 arrives to find 7 shown and is dropped.
    const long long runId = chosen.front()->data(0, kRunIdRole).toLongLong();
    m_shownRun = runId;
    readThenShow([runId](QSqlDatabase& database) { return database.isOpen() ? readRunZombies(database, runId) : std::vector<RunZombie>(); },
                 [runId](HistoryWindow& window, std::vector<RunZombie> zombies) {
                     window.showZombies(runId, std::move(zombies));
                 });
}

void HistoryWindow::showZombies(long long runId, std::vector<RunZombie> zombies) {
    if (runId != m_shownRun) return;  // another run was chosen meanwhile
    QTreeWidget* list = m_controls.列表_僵尸;
    list->clear();
    QList<QTreeWidgetItem*> items;
    int added = 0;
    for (const RunZombie& zombie : zombies) {
        items << new QTreeWidgetItem(
            QStringList{qText(zombie.nickName), qText(zombie.remark), qText(zombie.type), zombie.isNew ? u"新增"_s : QString(),
                        QString::fromStdString(localTimeText(zombie.noticeTime)), qText(zombie.notice)});
        // E.g. 12 zombies of which 3 are new puts 12 and 3 into the label below.
        added += zombie.isNew ? 1 : 0;
    }
    list->addTopLevelItems(items);
    m_controls.标签_僵尸->setText(u"这次检测的僵尸粉：%1人，其中新增%2人"_s.arg(zombies.size()).arg(added));
}

// The runs file is written first and the zombie file only if that succeeded, so the error returned
// is the first failure. m_csvFile is copied into the work because the work runs later.
void HistoryWindow::exportRuns() {
    readThenShow(
        [file = m_csvFile](QSqlDatabase& database) {
            const bool open = database.isOpen();
            std::error_code error =
                replaceTextFile(file, runHistoryCsv(open ? readRunSummaries(database) : std::vector<RunSummary>()));
            if (!error) {
                error = replaceTextFile(file.parent_path() / "僵尸粉记录.csv",
                                        zombieHistoryCsv(open ? readEveryRunsZombies(database) : std::vector<RunZombie>()));
            }
            return error;
        },
        [](HistoryWindow& window, std::error_code error) {
            // Success and failure both reach the user as a MainView message.
            window.m_view.showMessage(error ? saveFailureText(error)
                                            : fromUtf8("已保存到运行目录下'检测记录.csv'和'僵尸粉记录.csv'"));
        });
}

}  // namespace velmo
