// velmo-cli: the check, the history and the exports from a terminal, for
// servers, scripts and people who would rather type. The same floors as the
// window below it, no widgets.
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/demo_service_process.h"
#include "app/demo_setup.h"
#include "cli/check_command.h"
#include "cli/cli_help.h"
#include "cli/interrupts.h"
#include "cli/journal_commands.h"
#include "cli/terminal_output.h"

int main(int argc, char** argv) {
    using velmo::CliArguments;
    const CliArguments arguments = velmo::parseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    const bool jsonToStdout = (arguments.command == CliArguments::Command::check && arguments.check.jsonFile == "-") ||
                              (arguments.command == CliArguments::Command::history && arguments.history.json);
    velmo::TerminalOutput output(jsonToStdout);
    if (!arguments.error.empty()) {
        output.error("velmo-cli: " + arguments.error);
        return velmo::kOtherFailure;
    }
    std::unique_ptr<velmo::DemoServiceProcess> demo;
    if (arguments.command == CliArguments::Command::check && arguments.check.demo) {
        velmo::prepareDemo();
        demo = std::make_unique<velmo::DemoServiceProcess>(velmo::demoServiceProgram());
    }
    QCoreApplication app(argc, argv);
    // A second Ctrl+C ends at once, as stopped by the user.
    velmo::Interrupts interrupts(velmo::kUserStopped);
    switch (arguments.command) {
        case CliArguments::Command::help: output.data(velmo::cliHelpText()); return velmo::kDone;
        case CliArguments::Command::check: return runCheckCommand(arguments.check, output, interrupts);
        case CliArguments::Command::history: return runHistoryCommand(arguments.history, output);
        case CliArguments::Command::exportLists: return runExportCommand(arguments.exportLists, output);
    }
    return velmo::kOtherFailure;
}
