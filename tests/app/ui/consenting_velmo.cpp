// Velmo's application for the update test, run as a child process: its boxes
// answer OK, its settings come from the environment as Velmo's own do, and its
// exit code is the program's. On the way out it prints the questions it was
// asked and the modal windows it opened, one a line.
#include <QApplication>

#include <cstdio>

#include "app/ui/velmo_application.h"
#include "core/run_settings.h"
#include "support/scripted_dialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmo::test::ScriptedDialogs dialogs;
    dialogs.answers = {true};
    int exitCode = 0;
    {
        velmo::VelmoApplication velmo(velmo::RunSettings::fromEnvironment(), dialogs);
        velmo.show();
        exitCode = QApplication::exec();
    }
    for (const QString& question : dialogs.questions) std::printf("question: %s\n", question.toUtf8().constData());
    for (const QString& title : dialogs.modalTitles) std::printf("window: %s\n", title.toUtf8().constData());
    return exitCode;
}
