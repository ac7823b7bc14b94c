// Which command each event of the main window runs.
#pragma once

namespace velmo {

class Dialogs;
class MainWindow;
class Program;

void wireCommands(MainWindow& window, Program& program, Dialogs& dialogs);

}  // namespace velmo
