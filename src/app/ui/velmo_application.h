// Puts the program together: the main window, the core behind it, the wiring
// of the commands, and the message loop.
#pragma once

class QApplication;

namespace velmo {

class Dialogs;
class MainWindow;
class Program;

// Connects the main window's commands to the program.
void wireCommands(MainWindow& window, Program& program);

// Runs Velmo until its main window closes; the exit code.
int runVelmo(QApplication& app);

}  // namespace velmo
