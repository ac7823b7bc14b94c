// What workers report reaches the window at the eye's pace: many changes
// become a few paints, and what stays on screen is always the latest state.
// Runs offscreen.

#include "app/ui/list_table_model.h"
#include "app/ui/main_window.h"
#include "app/ui/window_view.h"
#include "core/list_table.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace velmo;
using namespace Qt::StringLiterals;

class WindowUpdatesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manyReportsShowTheLastStateInFewPaints();
    void aChangeMadeOnTheGuiThreadWinsOverOneAWorkerQueued();
    void everyChangedRowIsShown();
};

namespace {
constexpr int kReports = 2000;
}

void WindowUpdatesTest::manyReportsShowTheLastStateInFewPaints() {
    MainWindow window;
    test::ScriptedDialogs dialogs;
    WindowView view(window, dialogs);
    window.show();
    QSignalSpy progressShown(window.progressBar(), &QProgressBar::valueChanged);
    std::thread([&] {
        for (int done = 1; done <= kReports; ++done) {
            view.showProgress(done, kReports, kReports - done);
            view.setStatusText(StatusPart::message, "friend " + std::to_string(done));
        }
    }).join();
    QTRY_COMPARE(window.progressBar()->value(), kReports);
    QCOMPARE(window.statusPart(1), u"friend %1"_s.arg(kReports));
    QCOMPARE(window.progressBar()->format(), u"%1/%1 剩余约0分0秒"_s.arg(kReports));
    // Every report painted would be kReports changes.
    QVERIFY2(progressShown.count() < kReports / 10, qPrintable(QString::number(progressShown.count())));
}

void WindowUpdatesTest::aChangeMadeOnTheGuiThreadWinsOverOneAWorkerQueued() {
    MainWindow window;
    test::ScriptedDialogs dialogs;
    WindowView view(window, dialogs);
    // Both stay queued until the GUI thread's events run.
    std::thread([&] {
        view.setStatusText(StatusPart::message, "worker, first");
        view.setStatusText(StatusPart::message, "worker, later");
    }).join();
    view.setStatusText(StatusPart::message, "window");
    QTest::qWait(3 * 50);  // the queue's pace, three times over: nothing queued may be left
    QCOMPARE(window.statusPart(1), u"window"_s);
}

void WindowUpdatesTest::everyChangedRowIsShown() {
    ListTable table(2);
    table.resetRowCount(kReports, false);
    ListTableModel model(table, {u"a"_s, u"b"_s});
    QTRY_COMPARE(model.rowCount(), kReports);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    std::thread([&] {
        for (int row = 0; row < kReports; row += 7) table.setCell(row, 1, "x" + std::to_string(row));
    }).join();
    // The rows shown changed cover every row set, in fewer signals than rows.
    std::vector<bool> covered(kReports, false);
    int signalCount = 0;
    QTRY_VERIFY([&] {
        for (; !changed.isEmpty(); changed.removeFirst(), ++signalCount) {
            const auto first = changed.first().at(0).value<QModelIndex>().row();
            const auto last = changed.first().at(1).value<QModelIndex>().row();
            for (int row = first; row <= last; ++row) covered[static_cast<std::size_t>(row)] = true;
        }
        for (int row = 0; row < kReports; row += 7) {
            if (!covered[static_cast<std::size_t>(row)]) return false;
        }
        return true;
    }());
    QVERIFY(signalCount < kReports / 7);
    QCOMPARE(model.data(model.index(kReports - 1 - (kReports - 1) % 7, 1), Qt::DisplayRole).toString(),
             u"x%1"_s.arg(kReports - 1 - (kReports - 1) % 7));
}

QTEST_MAIN(WindowUpdatesTest)
#include "window_updates_test.moc"
