#include "app/ui/velmo_application.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/program.h"
#include "app/ui/dialogs.h"
#include "app/ui/main_window.h"
#include "app/ui/window_view.h"

namespace velmo {
namespace {

// Closing the main window ends the program: workers stop first, then the loops end.
class CloseEndsProgram : public QObject {
public:
    CloseEndsProgram(MainWindow& window, Program& program) : QObject(&window), program_(program) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            program_.shutdown();
            QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Program& program_;
};

}  // namespace

void wireCommands(MainWindow& window, Program& program) {
    const auto& c = window.controls();
    QObject::connect(c.菜单_退出登录, &QAction::triggered, &window, [&program] { program.logOut(); });
    QObject::connect(c.菜单_扫码登录, &QAction::triggered, &window, [&program] { program.runLoginSequence(); });
    QObject::connect(c.按钮_登录, &QPushButton::clicked, &window, [&program] { program.loginButtonClicked(); });
    new CloseEndsProgram(window, program);
}

int runVelmo(QApplication& app) {
    QApplication::setFont(windowFont());
    MainWindow window;
    QtDialogs dialogs;
    WindowView view(window, dialogs);
    Program program(RunSettings::fromEnvironment(), view);
    view.setQrWindowDestroyedHandler([&program] { program.onQrWindowDestroyed(); });
    wireCommands(window, program);
    window.show();
    QTimer::singleShot(0, &window, [&program] { program.startUp(); });
    const int exitCode = app.exec();
    program.shutdown();
    return exitCode;
}

}  // namespace velmo
