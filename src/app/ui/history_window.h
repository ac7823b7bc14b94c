// The window "检测记录": every run the journal holds, newest first; choosing
// one lists its zombies, "新增" on those who were not zombies in the run
// before. "导出" writes the list of runs to 检测记录.csv in the run directory.
// Everything is read and written on the journal's thread; the window only shows it.
#pragma once

#include <QDialog>

#include <filesystem>
#include <vector>

#include "history/run_history.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmo {

class MainView;
class RunJournal;

struct HistoryWindowControls {
    QTreeWidget* 列表_检测记录 = nullptr;
    QLabel* 标签_僵尸 = nullptr;
    QTreeWidget* 列表_僵尸 = nullptr;
    QPushButton* 按钮_导出 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;
};

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // `csvFile` is where "导出" writes; `view` says where it went.
    HistoryWindow(RunJournal& journal, MainView& view, std::filesystem::path csvFile, QWidget* parent);
    const HistoryWindowControls& controls() const { return m_controls; }
    // Reads the runs again.
    void reload();

private:
    void showRuns(std::vector<RunSummary> runs);
    void showZombies(long long runId, std::vector<RunZombie> zombies);
    void onRunChosen();
    void exportRuns();
    // Runs `work` on the journal's thread, then `show` with its result here, unless the window is gone.
    template <class Work, class Show>
    void readThenShow(Work work, Show show);

    RunJournal& m_journal;
    MainView& m_view;
    std::filesystem::path m_csvFile;
    HistoryWindowControls m_controls;
    long long m_shownRun = 0;
};

}  // namespace velmo
