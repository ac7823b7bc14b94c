#include "app/ui/velmo_application.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

#include "app/program.h"
#include "app/ui/command_wiring.h"
#include "app/ui/dialogs.h"
#include "app/ui/main_window.h"
#include "app/ui/window_font.h"
#include "app/ui/qt_translations.h"
#include "app/ui/velmo_icon.h"
#include "app/ui/window_view.h"
#include "core/ini_file.h"

namespace velmo {
namespace {

// The window's place, in the settings file beside the user's own lines, which stay as they were written.
constexpr const char* kGeometrySection = "window";
constexpr const char* kGeometryKey = "geometry";

QByteArray savedGeometry(const Program& program) {
    return QByteArray::fromBase64(
        QByteArray::fromStdString(readIniValue(settingsFilePath(program.settings()), kGeometrySection, kGeometryKey)));
}

void saveGeometry(const Program& program, const QByteArray& geometry) {
    writeIniValue(settingsFilePath(program.settings()), kGeometrySection, kGeometryKey, geometry.toBase64().toStdString());
}

// Closing the main window ends the program: its place is kept, workers stop first, then the loops end.
class CloseEndsProgram : public QObject {
public:
    CloseEndsProgram(MainWindow& window, Program& program) : QObject(&window), window_(window), program_(program) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            if (!program_.agreesToLose(Program::Loss::closing)) {
                event->ignore();
                return true;
            }
            saveGeometry(program_, window_.saveGeometry());
            program_.shutdown();
            QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow& window_;
    Program& program_;
};

}  // namespace

VelmoApplication::VelmoApplication(RunSettings settings, Dialogs& dialogs)
    : window_(std::make_unique<MainWindow>()),
      view_(std::make_unique<WindowView>(*window_, dialogs)),
      program_(std::make_unique<Program>(std::move(settings), *view_)) {
    view_->setQrWindowDestroyedHandler([this] { program_->onQrWindowDestroyed(); });
    // Where the user left the window last time; Qt keeps a restored window on a screen that exists.
    window_->restoreGeometry(savedGeometry(*program_));
    wireCommands(*window_, *program_, dialogs);
    new CloseEndsProgram(*window_, *program_);
}

VelmoApplication::~VelmoApplication() {
    // No worker may report to a window that is going away.
    program_->shutdown();
    view_->setQrWindowDestroyedHandler(nullptr);
    // The window's lists read the program's tables while the window closes,
    // so the window goes first. Once stopped, the program never calls its view.
    view_.reset();
    window_.reset();
}

void VelmoApplication::show() {
    window_->show();
    QTimer::singleShot(0, window_.get(), [this] { program_->startUp(); });
}

int runVelmo(QApplication& app) {
    QApplication::setFont(windowFont());
    installQtTranslations(QLocale::system());
    QApplication::setWindowIcon(velmoIcon());
    // Lets the desktop match the windows to the installed velmo.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
    QtDialogs dialogs;
    VelmoApplication velmo(RunSettings::fromEnvironment(), dialogs);
    velmo.show();
    return app.exec();
}

}  // namespace velmo
