/*
 * Turns velmo-cli's words into a CliArguments without opening any file. parseCliArguments picks
 * the subcommand from the first word and hands the whole list to readCheck, readHistory or
 * readExport. Each of those registers its options on an OptionReader, whose setters write straight
 * into the parsed struct through captured references. The first problem goes into
 * CliArguments::error, which also ends the reading, so only one reason is ever told. A --help or
 * -h anywhere replaces the whole result with the help command.
 */
#include "cli/cli_arguments.h"

#include <charconv>
#include <functional>
#include <map>

namespace velmo {
namespace {

// Only the whole text as a non-negative decimal counts: "12x", "-3", "+5", "" and anything past
// long long's range give nullopt.
std::optional<long long> number(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Walks the words after the subcommand: options with or without a value, and at most one run id.
class OptionReader {
public:
    using Flag = std::function<void()>;
    using Valued = std::function<bool(const std::string&)>;  // false: the value does not fit

    // The reader holds references: `words` and `error` must outlive it, and `error` is the
    // caller's CliArguments::error, so reader and parser share the stopping condition.
    OptionReader(const std::vector<std::string>& words, std::string& error) : words_(words), error_(error) {}
    void flag(const std::string& name, Flag set) { flags_[name] = std::move(set); }
    void valued(const std::string& name, Valued set) { valued_[name] = std::move(set); }

    // Reads every word; `runId` takes a bare number when given.
    void read(std::optional<long long>* runId = nullptr) {
        // Starts at 1 because word 0 is the subcommand; the loop stops at the first error.
        for (std::size_t i = 1; i < words_.size() && error_.empty(); ++i) {
            const std::string& word = words_[i];
            if (const auto f = flags_.find(word); f != flags_.end()) {
                f->second();
            } else if (const auto v = valued_.find(word); v != valued_.end()) {
                // The value is the next word whatever it is, and ++i skips it. For example,
                // "--texts --yes" sets textsFile to "--yes" and sets no flag.
                if (i + 1 >= words_.size()) {
                    error_ = word + " needs a value / " + word + " 缺少参数";
                } else if (!v->second(words_[++i])) {
                    error_ = "bad value for " + word + ": " + words_[i] + " / " + word + " 的值无效：" + words_[i];
                }
            } else if (runId != nullptr && !*runId && number(word)) {
                *runId = number(word);
            } else {
                error_ = "unknown option: " + word + " / 未知选项：" + word;
            }
        }
    }

private:
    const std::vector<std::string>& words_;
    std::string& error_;
    std::map<std::string, Flag> flags_;
    std::map<std::string, Valued> valued_;
};

// An empty value is still stored, but it returns false, so "--csv ''" ends with "bad value for
// --csv".
OptionReader::Valued into(std::string& target) {
    return [&target](const std::string& value) {
        target = value;
        return !value.empty();
    };
}

void readCheck(const std::vector<std::string>& words, CliArguments& parsed) {
    CheckArguments& check = parsed.check;
    OptionReader reader(words, parsed.error);
    reader.valued("--texts", into(check.textsFile));
    reader.valued("--only", into(check.onlyFile));
    reader.valued("--json", into(check.jsonFile));
    reader.valued("--csv", into(check.csvFile));
    reader.valued("--interval", [&check](const std::string& value) {
        const auto ms = number(value);
        // Accepts 1 to 3,600,000 ms (one hour), so the cast to int cannot overflow; 0 is refused.
        if (!ms || *ms == 0 || *ms > 3'600'000) return false;
        check.intervalMs = static_cast<int>(*ms);
        return true;
    });
    reader.flag("--remark", [&check] { check.remark = true; });
    reader.flag("--yes", [&check] { check.yes = true; });
    reader.flag("--demo", [&check] { check.demo = true; });
    bool both = false;
    const auto goOn = [&check, &both](CheckArguments::GoOn answer) {
        return [&check, &both, answer] {
            // Set once a go-on flag differs from an earlier non-ask choice. "--resume --resume"
            // passes, while "--resume --restart" is refused after the reading, and only when no
            // earlier error was recorded.
            both = both || (check.goOn != CheckArguments::GoOn::ask && check.goOn != answer);
            check.goOn = answer;
        };
    };
    reader.flag("--resume", goOn(CheckArguments::GoOn::resume));
    reader.flag("--restart", goOn(CheckArguments::GoOn::restart));
    // No run-id pointer, so a bare number after "check" is an unknown option.
    reader.read();
    if (parsed.error.empty() && both) parsed.error = "--resume and --restart exclude each other / --resume 与 --restart 只能选一个";
}

void readHistory(const std::vector<std::string>& words, CliArguments& parsed) {
    OptionReader reader(words, parsed.error);
    reader.flag("--json", [&parsed] { parsed.history.json = true; });
    reader.read(&parsed.history.runId);
}

void readExport(const std::vector<std::string>& words, CliArguments& parsed) {
    ExportArguments& lists = parsed.exportLists;
    OptionReader reader(words, parsed.error);
    reader.valued("--csv", into(lists.csvFile));
    reader.flag("--fans", [&lists] { lists.fans = true; });
    reader.flag("--zombies", [&lists] { lists.zombies = true; });
    reader.read(&lists.runId);
    // Refused when export has nothing to write; the check runs only when reading succeeded, so an
    // earlier reason is kept.
    if (parsed.error.empty() && lists.csvFile.empty() && !lists.fans && !lists.zombies) {
        parsed.error = "export needs --csv FILE, --fans or --zombies / export 需要 --csv 文件、--fans 或 --zombies";
    }
}

}  // namespace

CliArguments parseCliArguments(const std::vector<std::string>& arguments) {
    CliArguments parsed;
    if (arguments.empty()) {
        parsed.error = "no command given; see velmo-cli --help / 没有指定命令，见 velmo-cli --help";
        return parsed;
    }
    const std::string& command = arguments.front();
    // Help returns the defaults, which means the help command with an empty error.
    if (command == "--help" || command == "-h" || command == "help") return parsed;
    if (command == "check") {
        parsed.command = CliArguments::Command::check;
        readCheck(arguments, parsed);
    } else if (command == "history") {
        parsed.command = CliArguments::Command::history;
        readHistory(arguments, parsed);
    } else if (command == "export") {
        parsed.command = CliArguments::Command::exportLists;
        readExport(arguments, parsed);
    } else {
        parsed.error = "unknown command: " + command + " / 未知命令：" + command;
    }
    // "velmo-cli check --help" asks for the help too.
    for (const std::string& word : arguments) {
        if (word == "--help" || word == "-h") {
            parsed = {};
            break;
        }
    }
    return parsed;
}

}  // namespace velmo
