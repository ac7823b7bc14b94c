// velmo-cli's command line: a subcommand and its options, read without
// touching anything, so a mistake is told before anything is sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo {

struct CheckArguments {
    std::string textsFile;  // empty: the run directory's 群发信息.txt
    std::optional<int> intervalMs;
    std::string onlyFile;   // empty: every friend
    bool remark = false;
    bool yes = false;
    enum class GoOn { ask, resume, restart } goOn = GoOn::ask;
    std::string jsonFile;  // "-": standard output
    std::string csvFile;
    bool demo = false;
};

struct HistoryArguments {
    std::optional<long long> runId;
    bool json = false;
};

struct ExportArguments {
    std::optional<long long> runId;  // the newest run when not given
    std::string csvFile;
    bool fans = false;
    bool zombies = false;
};

struct CliArguments {
    enum class Command { help, check, history, exportLists } command = Command::help;
    CheckArguments check;
    HistoryArguments history;
    ExportArguments exportLists;
    std::string error;  // a one-line reason when the command line cannot be used
};

// `arguments` without the program's name.
CliArguments parseCliArguments(const std::vector<std::string>& arguments);

}  // namespace velmo
