/*
 * Finds and starts the demo service program as a child process, reading the settings it prints on
 * standard output into this process's environment. The child's standard input is the read end of a
 * keep-alive pipe, so when the destructor closes the write end the service sees end of file, and
 * waitpid then reaps it. Any failure to start ends Velmo with a message.
 */
#include "app/demo_service_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace velmo {
namespace {

constexpr const char* kServiceProgram = "velmo-demo-service";

[[noreturn]] void cannotStart(const std::string& why) {
    std::fprintf(stderr, "velmo: the demo service could not be started: %s\n", why.c_str());
    std::exit(1);
}

}  // namespace

std::filesystem::path demoServiceProgram() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (const auto& candidate : {folder / kServiceProgram, folder / "../libexec/velmo" / kServiceProgram}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

DemoServiceProcess::DemoServiceProcess(const std::filesystem::path& program) {
    if (program.empty()) cannotStart(std::string(kServiceProgram) + " is not beside velmo");
    int settings[2];
    int keepAlive[2];
    // O_CLOEXEC keeps the original pipe ends out of the started service; the dup2 copies drop the
    // flag, so only its standard input and output stay open.
    if (pipe2(settings, O_CLOEXEC) != 0 || pipe2(keepAlive, O_CLOEXEC) != 0) cannotStart("no pipe");
    child_ = fork();
    if (child_ < 0) cannotStart("no process");
    if (child_ == 0) {
        dup2(keepAlive[0], STDIN_FILENO);
        dup2(settings[1], STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(settings[1]);
    close(keepAlive[0]);
    keepAlive_ = keepAlive[1];
    // NAME=VALUE lines up to an empty one.
    std::string line;
    bool ended = false;
    char c = 0;
    while (!ended && read(settings[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        const std::size_t equals = line.find('=');
        // An empty line ends the settings; a line without '=' is skipped.
        if (line.empty()) {
            ended = true;
        } else if (equals != std::string::npos) {
            setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
        }
        line.clear();
    }
    close(settings[0]);
    // Reaching end of file before the empty line, as when exec fails and the child exits with 127,
    // counts as a failed start.
    if (!ended) cannotStart(program.string() + " ended before it served");
}

DemoServiceProcess::~DemoServiceProcess() {
    close(keepAlive_);
    waitpid(child_, nullptr, 0);
}

}  // namespace velmo
