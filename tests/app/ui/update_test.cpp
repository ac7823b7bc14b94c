// Taking an offered update in Velmo's real application. The program ends
// itself then, so it runs as a child process, and a second copy runs beside
// it to show that only the consenting one ends.

#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "http/text_files.h"
#include "sim/sim_server.h"
#include "sim/sim_update_server.h"
#include "support/temp_dir.h"

extern char** environ;

using namespace velmo;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

constexpr int kProcessBoundMs = 30000;

// A copy of the helper with this process's environment but for `settings`
// (an empty value removes the variable), its output going to a file. Started
// with posix_spawn: ThreadSanitizer takes QProcess's way of starting a child
// for a fork of this process, after which the simulated server could start no
// more connection threads.
class ChildVelmo {
public:
    ChildVelmo(const std::map<std::string, std::string>& settings, const fs::path& output) {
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
        std::string program = CONSENTING_VELMO;
        char* arguments[] = {program.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environmentPointers.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildVelmo(const ChildVelmo&) = delete;
    ChildVelmo& operator=(const ChildVelmo&) = delete;
    // Ends the child by its id if it still runs.
    ~ChildVelmo() {
        if (pid_ <= 0 || ended()) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    bool started() const { return pid_ > 0; }
    bool ended() {
        if (!ended_ && pid_ > 0) ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_;
    }
    // Once ended: the exit code, or -1 when a signal ended it.
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace

class UpdateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void consentStartsTheUpdaterAndEndsThisCopyAlone() {
        SimUpdateServer updates;
        SimServer server;
        server.setHandler(updates.handler());
        updates.setInfoReply(simTextResponse(200, "9013\r\n"));
        const std::string host(simUpdateHost);

        test::TempDir consentingDir;
        test::TempDir bystanderDir;
        const auto settings = [&server, &host](const test::TempDir& runDir, const std::string& updateHost) {
            return std::map<std::string, std::string>{
                {"QT_QPA_PLATFORM", "offscreen"},
                {"VELMO_RUN_DIR", runDir.path().string()},
                {"VELMO_CONNECT_TO", server.connectToSetting({host})},
                {"VELMO_TIME_SCALE", "0.1"},
                {"VELMO_UPDATE_HOST", updateHost},
            };
        };
        // A stand-in updater that notes how it was called.
        const fs::path updater = consentingDir.path() / "update";
        const fs::path updaterCall = consentingDir.path() / "update-call.txt";
        writeTextFile(updater, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/update-call.txt\"\n");
        fs::permissions(updater, fs::perms::owner_all);

        // Another copy of the same program, past its start-up before the update is taken.
        ChildVelmo bystander(settings(bystanderDir, ""), bystanderDir.path() / "output.txt");
        QVERIFY(bystander.started());
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(bystanderDir.path() / "zi_zeru_ve.ini"), kProcessBoundMs);

        const fs::path output = consentingDir.path() / "output.txt";
        ChildVelmo consenting(settings(consentingDir, host), output);
        QVERIFY(consenting.started());
        QTRY_VERIFY_WITH_TIMEOUT(consenting.ended(), kProcessBoundMs);
        QCOMPARE(consenting.exitCode(), 0);
        // Asked once; then nothing of start-up ran on: no update log, no log folders, no settings file.
        QCOMPARE(QString::fromStdString(readTextFile(output)), u"question: 有新版本,是否更新?\n"_s);
        QVERIFY(!fs::exists(consentingDir.path() / "log"));
        QVERIFY(!fs::exists(consentingDir.path() / "zi_zeru_ve.ini"));
        QCOMPARE(server.requests().size(), std::size_t{1});
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(readTextFile(updaterCall)), u"1\nvvzw1\n"_s, kProcessBoundMs);

        QVERIFY(!bystander.ended());
    }
};

QTEST_GUILESS_MAIN(UpdateTest)
#include "update_test.moc"
