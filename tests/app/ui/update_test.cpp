// Taking an offered update in Velmo's real application. The program ends
// itself then, so it runs as a child process, and a second copy runs beside
// it to show that only the consenting one ends.

#include <QTest>

#include <filesystem>
#include <map>
#include <string>

#include "text/text_files.h"
#include "sim/sim_server.h"
#include "sim/sim_update_server.h"
#include "support/child_velmo.h"
#include "support/temp_dir.h"

using namespace velmo;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

constexpr int kProcessBoundMs = 30000;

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
        test::ChildVelmo bystander(CONSENTING_VELMO, {}, settings(bystanderDir, ""), bystanderDir.path() / "output.txt");
        QVERIFY(bystander.started());
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(bystanderDir.path() / "zi_zeru_ve.ini"), kProcessBoundMs);

        const fs::path output = consentingDir.path() / "output.txt";
        test::ChildVelmo consenting(CONSENTING_VELMO, {}, settings(consentingDir, host), output);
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
