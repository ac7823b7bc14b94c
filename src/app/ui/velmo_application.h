// Puts the program together: the main window, the core behind it and the
// wiring between them. Tests build one with their own dialogs.
#pragma once

#include <memory>

#include "core/run_settings.h"

class QApplication;

namespace velmo {

class Dialogs;
class MainWindow;
class Program;
class WindowView;

class VelmoApplication {
public:
    VelmoApplication(RunSettings settings, Dialogs& dialogs);
    ~VelmoApplication();

    MainWindow& window() { return *window_; }
    WindowView& view() { return *view_; }
    Program& program() { return *program_; }

    // Shows the main window; start-up runs as soon as the event loop does.
    void show();

private:
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<WindowView> view_;
    std::unique_ptr<Program> program_;
};

// Runs Velmo until its main window closes; the exit code.
int runVelmo(QApplication& app);

}  // namespace velmo
