// A helper program running Velmo as a child process, with this process's
// environment but for `settings` (an empty value removes the variable), its
// output going to a file (and its errors to another when named), reading no
// keyboard: its standard input is /dev/null. Started with posix_spawn: ThreadSanitizer takes
// QProcess's way of starting a child for a fork of this process, after which
// the simulated server could start no more connection threads.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace velmo::test {

class ChildVelmo {
public:
    ChildVelmo(std::string program, std::vector<std::string> arguments, const std::map<std::string, std::string>& settings,
               const std::filesystem::path& output, const std::filesystem::path& errors = {}) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string line(*entry);
            if (!settings.contains(line.substr(0, line.find('=')))) environment.push_back(line);
        }
        for (const auto& [name, value] : settings) {
            if (!value.empty()) environment.push_back(name + "=" + value);
        }
        std::vector<char*> environmentPointers;
        for (std::string& line : environment) environmentPointers.push_back(line.data());
        environmentPointers.push_back(nullptr);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argumentPointers;
        for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
        argumentPointers.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!errors.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildVelmo(const ChildVelmo&) = delete;
    ChildVelmo& operator=(const ChildVelmo&) = delete;
    // Ends the child by its id if it still runs.
    ~ChildVelmo() { kill(); }

    bool started() const { return pid_ > 0; }
    bool ended() {
        if (!ended_ && pid_ > 0) ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_;
    }
    // Sends the child that signal if it still runs.
    void signal(int number) {
        if (pid_ > 0 && !ended()) ::kill(pid_, number);
    }
    // kill -9, and waits for the child to be gone.
    void kill() {
        if (pid_ <= 0 || ended()) return;
        ::kill(pid_, SIGKILL);
        ended_ = ::waitpid(pid_, &status_, 0) == pid_;
    }
    // Once ended: the exit code, or -1 when a signal ended it.
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace velmo::test
