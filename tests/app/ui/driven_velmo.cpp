// Velmo's application as a child process, used through its window as a user
// would: once started up it sets the interval, clicks 登录 (the simulated phone
// confirms the scan), waits for the friend list, clicks 开始 and answers the
// first button of every choice ("继续", then "开始"). When the run has ended it
// prints the questions it was asked, the status bar and the zombie list, and
// exits. Settings come from the environment as Velmo's own do; the arguments
// are the number of friends to wait for and the interval in milliseconds.
#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

#include "app/program.h"
#include "app/ui/main_window.h"
#include "app/ui/velmo_application.h"
#include "core/run_settings.h"
#include "support/scripted_dialogs.h"

using namespace Qt::StringLiterals;

namespace {

enum class Step { startingUp, loggingIn, starting, running, done };

// The window's control of that name, as a user finds it by its place and caption.
template <class Control>
Control* found(QWidget& window, const QString& name) {
    return window.findChild<Control*>(name);
}

void print(const char* label, const QString& text) { std::printf("%s: %s\n", label, text.toUtf8().constData()); }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    const int friends = QString::fromUtf8(argv[1]).toInt();
    const QString interval = QString::fromUtf8(argv[2]);

    velmo::test::ScriptedDialogs dialogs;
    velmo::VelmoApplication velmo(velmo::RunSettings::fromEnvironment(), dialogs);
    velmo::MainWindow& window = velmo.window();
    auto* startButton = found<QPushButton>(window, u"按钮_开始群发"_s);
    auto* friendList = found<QTreeView>(window, u"超级列表框_好友"_s);
    auto* zombieList = found<QTreeView>(window, u"超级列表框_不是好友"_s);

    Step step = Step::startingUp;
    QTimer poll;
    // Each step moves on before it clicks: a click may run an event loop of its own, in which this timer fires too.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        switch (step) {
            case Step::startingUp:
                if (!window.statusPart(0).startsWith(u"运行时间："_s)) return;
                step = Step::loggingIn;
                found<QLineEdit>(window, u"编辑框_发送间隔"_s)->setText(interval);
                found<QLineEdit>(window, u"编辑框_失败暂停"_s)->setText(u"3"_s);
                QTest::mouseClick(found<QPushButton>(window, u"按钮_登录"_s), Qt::LeftButton);
                return;
            case Step::loggingIn:
                // After a kill the login ends by saying that the run can be gone on with.
                if (friendList->model()->rowCount() != friends ||
                    (window.statusPart(1) != u"登录成功"_s && !window.statusPart(1).startsWith(u"上次的检测没有完成"_s))) {
                    return;
                }
                step = Step::starting;
                QTest::mouseClick(startButton, Qt::LeftButton);
                return;
            case Step::starting:
                // The start reads the journal, asks, and starts; a run with little left may end before the
                // next poll, so the button's "停止" alone cannot tell that it began.
                if (!velmo.program().screening().starting()) step = Step::running;
                return;
            case Step::running:
                if (startButton->text() != u"开始"_s) return;
                step = Step::done;
                for (const QString& question : dialogs.questions) print("question", question);
                print("status", window.statusPart(1));
                for (int row = 0; row < zombieList->model()->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < zombieList->model()->columnCount(); ++column) {
                        cells << zombieList->model()->index(row, column).data().toString();
                    }
                    print("zombie", cells.join(u'\t'));
                }
                std::fflush(stdout);
                QApplication::quit();
                return;
            case Step::done: return;
        }
    });
    poll.start(20);
    velmo.show();
    return QApplication::exec();
}
