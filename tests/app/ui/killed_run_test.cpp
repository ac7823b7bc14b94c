// kill -9 of a running Velmo in the middle of a screening run, then Velmo
// started again on the same run directory: it logs in (the service handing out
// new UserNames), "继续" goes on with the journal's run, and in the end every
// friend got the text once (the one in flight at the kill perhaps twice), and
// every zombie is listed once and carries its remark. Both copies of Velmo are
// child processes driven through their windows (driven_velmo), the simulated
// service runs here and counts what reached each friend.

#include <QSqlDatabase>
#include <QTest>

#include <atomic>
#include <future>
#include <map>
#include <string>

#include "history/run_history.h"
#include "history/run_journal.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "sim/sim_web_service.h"
#include "support/child_velmo.h"
#include "support/login_fixture.h"
#include "support/prompt_bound.h"
#include "support/sim_environment.h"
#include "support/temp_dir.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFriends = 24;
constexpr int kKillAfterSends = 9;
constexpr const char* kSendPath = "/cgi-bin/mmwebwx-bin/webwxsendmsg";
constexpr const char* kRemarkPath = "/cgi-bin/mmwebwx-bin/webwxoplog";
// At a hundredth of real time: 100 ms between friends, time enough for each notice on a busy machine.
constexpr const char* kInterval = "10000";
// Who may get the text twice.
constexpr int kAtMostOne = 0;           // the friend in flight, if the kill found one
constexpr int kNobody = 1;              // the friend in flight was judged before the kill
constexpr int kTheHeldSendsFriend = 2;  // it got its text, Velmo never heard so
const int kProcessBoundMs = static_cast<int>(test::promptly(std::chrono::seconds(60)).count());

// Every fourth friend is a zombie, deleted and blocked in turn, so the kill falls between zombies found and to come.
SimScenario spreadZombies() {
    SimScenario scenario = SimScenario::demo(kFriends);
    int person = 0;
    for (SimContact& contact : scenario.contacts) {
        if (contact.kind != SimContactKind::person) continue;
        contact.friendship = person % 4 != 1   ? SimFriendship::mutual
                             : person % 8 == 1 ? SimFriendship::deletedUser
                                               : SimFriendship::blockedUser;
        ++person;
    }
    return scenario;
}

// Today's service: only the desktop way in, new UserNames at every login, the phone confirming by itself.
SimServiceOptions todaysService() {
    SimServiceOptions options = test::quickServiceOptions();
    options.autoConfirmAfter = std::chrono::milliseconds(10);
    options.refusePlainWebLogin = true;
    options.newUserNamesEachLogin = true;
    return options;
}

// The lines of a child's output that begin with "label: ", without it.
QStringList linesOf(const std::filesystem::path& output, const QString& label) {
    QStringList found;
    for (const QString& line : QString::fromStdString(readTextFile(output)).split(u'\n')) {
        if (line.startsWith(label + u": "_s)) found << line.mid(label.size() + 2);
    }
    return found;
}

}  // namespace

class KilledRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aKilledRunGoesOnAfterARestartAndTextsNobodyTwice_data() {
        QTest::addColumn<QString>("heldPath");  // the request whose reply is held until the kill; none when empty
        QTest::addColumn<int>("heldNumber");    // which of them; without a held reply, the sends before the kill
        QTest::addColumn<int>("textedTwice");
        QTest::newRow("killed while a send's reply is on its way")
            << QString::fromLatin1(kSendPath) << kKillAfterSends << kTheHeldSendsFriend;
        QTest::newRow("killed while a zombie's remark is on its way") << QString::fromLatin1(kRemarkPath) << 2 << kNobody;
        // The six zombies were remarked while sending; the end of the run numbers them anew.
        QTest::newRow("killed in the end-of-run remarks") << QString::fromLatin1(kRemarkPath) << 9 << kNobody;
        QTest::newRow("killed wherever the run is") << QString() << kKillAfterSends << kAtMostOne;
        // After a zombie was given the remark that a fan still carries from an earlier run.
        QTest::newRow("killed late in the run") << QString() << 18 << kAtMostOne;
        // Every text is out: the run waits for the last notices before its remarks.
        QTest::newRow("killed while the last notices are awaited") << QString() << kFriends << kAtMostOne;
    }
    void aKilledRunGoesOnAfterARestartAndTextsNobodyTwice() {
        QFETCH(QString, heldPath);
        QFETCH(int, heldNumber);
        QFETCH(int, textedTwice);
        const SimScenario scenario = spreadZombies();
        SimWebService service(scenario, todaysService());
        std::atomic<int> heldPathSeen = 0;
        std::atomic<bool> replyHeld = false;
        std::atomic<bool> releaseTheReply = false;
        test::SimEnvironment sim(service.hostNames());
        sim.server().setHandler([&, held = heldPath.toStdString()](const SimRequest& request, const SimControl& control) {
            SimResponse reply = service.handle(request, control);
            if (request.path == held && ++heldPathSeen == heldNumber) {
                replyHeld = true;
                while (!releaseTheReply && control.sleepFor(std::chrono::milliseconds(5))) {
                }
            }
            return reply;
        });

        test::TempDir runDir;
        writeTextFile(runDir.path() / "群发信息.txt", fromUtf8("你好"));
        std::map<std::string, std::string> settings = sim.variables();
        settings.emplace("VELMO_RUN_DIR", runDir.path().string());
        settings.emplace("VELMO_TIME_SCALE", "0.01");
        const std::vector<std::string> arguments = {std::to_string(kFriends), kInterval};
        {
            test::ChildVelmo killed(DRIVEN_VELMO, arguments, settings, runDir.path() / "killed.txt");
            QVERIFY(killed.started());
            if (!heldPath.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(replyHeld, kProcessBoundMs);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(service.sentTexts().size() >= std::size_t(heldNumber), kProcessBoundMs);
            }
            killed.kill();
            releaseTheReply = true;
            QCOMPARE(killed.exitCode(), -1);
        }
        const std::vector<SimSentText> beforeTheKill = service.sentTexts();

        const std::filesystem::path output = runDir.path() / "restarted.txt";
        test::ChildVelmo restarted(DRIVEN_VELMO, arguments, settings, output);
        QVERIFY(restarted.started());
        QTRY_VERIFY_WITH_TIMEOUT(restarted.ended(), kProcessBoundMs);
        QCOMPARE(restarted.exitCode(), 0);
        QCOMPARE(linesOf(output, u"question"_s).count(u"继续上次未完成的检测？"_s), 1);
        QCOMPARE(linesOf(output, u"status"_s), QStringList{u"检测完成：共24人，删除3人，拉黑3人，已备注6人"_s});

        // Each friend got the text once; twice only the one in flight at the kill.
        std::map<std::string, int> textsTo;
        for (const SimSentText& text : service.sentTexts()) ++textsTo[text.toUserName];
        QCOMPARE(static_cast<int>(textsTo.size()), kFriends);
        std::vector<std::string> twice;
        for (const auto& [name, count] : textsTo) {
            QVERIFY2(count <= 2, name.c_str());
            if (count == 2) twice.push_back(name);
        }
        QVERIFY(twice.size() <= 1);
        if (textedTwice == kNobody) QCOMPARE(twice, std::vector<std::string>{});
        if (textedTwice == kTheHeldSendsFriend) QCOMPARE(twice, std::vector<std::string>{beforeTheKill.back().toUserName});

        // Each zombie is listed once, with the remark the service holds for it and the kind it is.
        std::map<QString, QString> remarksHeld;  // remark: kind
        for (const SimContact& contact : scenario.contacts) {
            if (contact.kind != SimContactKind::person || contact.friendship == SimFriendship::mutual) continue;
            const QString remark = QString::fromStdString(service.remarkOf(contact.userName).value_or(""));
            QVERIFY2(remark.startsWith(u"A0000Tarsel检测僵尸"_s), qPrintable(remark));
            remarksHeld[remark] = contact.friendship == SimFriendship::deletedUser ? u"删除"_s : u"拉黑"_s;
        }
        QCOMPARE(remarksHeld.size(), std::size_t{6});
        std::map<QString, QString> remarksListed;
        for (const QString& row : linesOf(output, u"zombie"_s)) {
            const QStringList cells = row.split(u'\t');
            QCOMPARE(cells.size(), 4);
            QVERIFY2(remarksListed.emplace(cells[2], cells[3]).second, qPrintable(row));
        }
        QCOMPARE(remarksListed, remarksHeld);

        // The journal holds one run, finished, with every friend judged and every zombie remarked.
        RunJournal journal(runDir.path() / "velmo.db", [](const Text&) {});
        std::promise<std::vector<RunSummary>> read;
        journal.post([&read](QSqlDatabase& database) { read.set_value(readRunSummaries(database)); });
        const std::vector<RunSummary> runs = read.get_future().get();
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(toUtf8(runs[0].how), std::string("完成"));
        QCOMPARE(runs[0].checked, kFriends);
        QCOMPARE(runs[0].deleted, 3);
        QCOMPARE(runs[0].blocked, 3);
        QCOMPARE(runs[0].remarked, 6);
    }
};

QTEST_MAIN(KilledRunTest)
#include "killed_run_test.moc"
