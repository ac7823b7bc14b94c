/*
 * Serves "history" and "export" from the run journal velmo.db in the run directory. JournalReader
 * opens it only when the file exists, and each query goes through read(), which yields empty
 * results when there is no journal. runHistoryCommand prints the runs or one run's zombies as
 * lines or JSON. runExportCommand turns one run's friends into the sheet and lists via runExports
 * and writes the files that were asked for.
 */
#include "cli/journal_commands.h"

#include <filesystem>
#include <memory>

#include "cli/output_file.h"
#include "cli/run_exports.h"
#include "cli/run_report.h"
#include "cli/terminal_output.h"
#include "core/run_settings.h"
#include "history/run_journal.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

class JournalReader {
public:
    explicit JournalReader(TerminalOutput& output) : output_(output), runDir_(RunSettings::fromEnvironment().runDir) {
        // Nothing to read is no reason to make an empty journal.
        const auto file = runDir_ / "velmo.db";
        if (std::filesystem::exists(file)) {
            // Problems the journal reports go straight to the terminal as error lines.
            journal_ = std::make_unique<RunJournal>(file, [&output](const Text& problem) { output.error(toUtf8(problem)); });
        }
    }

    const std::filesystem::path& runDir() const { return runDir_; }

    std::vector<RunSummary> runs() { return read([](QSqlDatabase& database) { return readRunSummaries(database); }); }
    std::map<long long, RunReach> reach() { return read([](QSqlDatabase& database) { return readRunReach(database); }); }
    std::vector<RunFriend> friendsOf(long long id) {
        return read([id](QSqlDatabase& database) { return readRunFriends(database, id); });
    }
    std::vector<RunZombie> zombiesOf(long long id) {
        return read([id](QSqlDatabase& database) { return readRunZombies(database, id); });
    }

    // The run with that id, or the newest; nothing, after saying so, when there is none.
    std::optional<RunSummary> run(std::optional<long long> id) {
        for (const RunSummary& summary : runs()) {
            if (!id || summary.id == *id) return summary;
        }
        output_.error(id ? "no check numbered " + std::to_string(*id) + " / 没有编号为" + std::to_string(*id) + "的检测记录"
                         : std::string("no check in the journal yet / 检测记录中还没有检测"));
        return std::nullopt;
    }

private:
    template <class Read>
    auto read(Read read) -> decltype(read(std::declval<QSqlDatabase&>())) {
        // With no journal file this gives a default-constructed result, an empty vector or map, so
        // history lists nothing and run() says no check exists.
        if (!journal_) return {};
        return journal_->read(read);
    }

    TerminalOutput& output_;
    std::filesystem::path runDir_;
    std::unique_ptr<RunJournal> journal_;
};

// "12  2026-12-14 23:20:28 → 23:21:40  检测300人  删除3  拉黑2  已备注5  完成"
std::string runLine(const RunSummary& run) {
    return std::to_string(run.id) + "  " + localTimeText(run.started) + " → " + localTimeText(run.ended) + "  检测" +
           std::to_string(run.checked) + "人  删除" + std::to_string(run.deleted) + "  拉黑" + std::to_string(run.blocked) +
           "  已备注" + std::to_string(run.remarked) + "  " + toUtf8(run.how);
}

}  // namespace

ExitStatus runHistoryCommand(const HistoryArguments& arguments, TerminalOutput& output) {
    JournalReader journal(output);
    // Listing mode returns kDone even when no run is found.
    if (!arguments.runId) {
        const std::vector<RunSummary> runs = journal.runs();
        if (arguments.json) {
            output.data(historyJson(runs, journal.reach()));
        } else {
            for (const RunSummary& run : runs) output.line(runLine(run));
        }
        return kDone;
    }
    const std::optional<RunSummary> run = journal.run(arguments.runId);
    if (!run) return kOtherFailure;
    if (arguments.json) {
        const auto reach = journal.reach();
        const auto found = reach.find(run->id);
        // A run with no reach entry is written with a default RunReach.
        output.data(runJson(*run, found == reach.end() ? RunReach{} : found->second, journal.friendsOf(run->id)));
        return kDone;
    }
    output.line(runLine(*run));
    for (const RunZombie& zombie : journal.zombiesOf(run->id)) {
        // One tab-separated line per zombie: nickname, remark, type and notice time, with "新增"
        // added when isNew is set.
        output.line(toUtf8(zombie.nickName) + "\t" + toUtf8(zombie.remark) + "\t" + toUtf8(zombie.type) + "\t" +
                    localTimeText(zombie.noticeTime) + (zombie.isNew ? "\t新增" : ""));
    }
    return kDone;
}

ExitStatus runExportCommand(const ExportArguments& arguments, TerminalOutput& output) {
    JournalReader journal(output);
    const std::optional<RunSummary> run = journal.run(arguments.runId);
    if (!run) return kOtherFailure;
    const RunExports exports = runExports(journal.friendsOf(run->id));
    bool written = true;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        // writeOutputFile comes before `&&`, so every requested file is tried even after an
        // earlier one failed, and one failure is enough to return kOtherFailure.
        written = writeOutputFile(name, bytes, output) && written;
    };
    if (!arguments.csvFile.empty()) write(arguments.csvFile, exports.friendSheet);
    // Where the window writes them, so that "导入名单" finds them beside the others.
    if (arguments.fans) write((journal.runDir() / "粉丝列表.txt").string(), exports.fans);
    if (arguments.zombies) write((journal.runDir() / "僵尸列表.txt").string(), exports.zombies);
    return written ? kDone : kOtherFailure;
}

}  // namespace velmo
