// velmo-cli run as a child process against the simulated service over HTTPS
// on loopback: a whole check with its JSON and CSV, a stop by Ctrl+C and the
// check gone on with, the history, each exit status, and what it writes where
// no terminal reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "session/early_session_end.h"
#include "session/login_status.h"
#include "core/ini_file.h"
#include "core/send_limits.h"
#include "sim/sim_web_service.h"
#include "support/child_velmo.h"
#include "support/half_block_qr.h"
#include "support/login_fixture.h"
#include "support/prompt_bound.h"
#include "support/sim_environment.h"
#include "support/temp_dir.h"
#include "text/code_pages.h"
#include "text/qr_modules.h"
#include "text/text_files.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const std::chrono::milliseconds kProcessBound = test::promptly(90s);
constexpr std::size_t kFriends = 24;
constexpr const char* kSendPath = "/cgi-bin/mmwebwx-bin/webwxsendmsg";
// 100 ms between friends at the tests' hundredth of real time: time enough for each notice on a busy machine.
constexpr const char* kInterval = "10000";

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = kProcessBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (const auto line : splitLines(text)) lines.emplace_back(line);
    return lines;
}

std::size_t linesStartingWith(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (const std::string& line : linesOf(text)) count += line.starts_with(start) ? 1 : 0;
    return count;
}

QJsonObject jsonOf(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

std::string verdictOf(SimFriendship friendship) {
    switch (friendship) {
        case SimFriendship::mutual: return "fan";
        case SimFriendship::deletedUser: return "deleted";
        case SimFriendship::blockedUser: return "blocked";
    }
    return {};
}

// A finished child: its exit status, what it wrote to standard output and to standard error.
struct Finished {
    int status = -2;
    std::string out;
    std::string err;
};

class CliProcess {
public:
    CliProcess(const std::filesystem::path& folder, std::vector<std::string> arguments,
               const std::map<std::string, std::string>& settings, std::string program = VELMO_CLI)
        : out_(folder / ("out-" + std::to_string(++count_))),
          err_(folder / ("err-" + std::to_string(count_))),
          child_(std::move(program), std::move(arguments), settings, out_, err_) {}

    test::ChildVelmo& child() { return child_; }
    Finished finish() {
        EXPECT_TRUE(waitFor([this] { return child_.ended(); })) << "velmo-cli did not end";
        child_.kill();
        return {child_.exitCode(), readTextFile(out_), readTextFile(err_)};
    }

private:
    static inline int count_ = 0;
    std::filesystem::path out_;
    std::filesystem::path err_;
    test::ChildVelmo child_;
};

// Today's service on loopback: only the desktop way in, new UserNames at every login, the phone confirming by itself.
class VelmoCliTest : public testing::Test {
protected:
    VelmoCliTest() : service_(SimScenario::demo(kFriends), serviceOptions()), sim_(service_.hostNames()) {
        sim_.server().setHandler(service_.handler());
        writeTextFile(runDir() / "群发信息.txt", fromUtf8("你好"));
    }
    ~VelmoCliTest() override { sim_.server().stop(); }

    static SimServiceOptions serviceOptions() {
        SimServiceOptions options = test::quickServiceOptions();
        options.autoConfirmAfter = 10ms;
        options.refusePlainWebLogin = true;
        options.newUserNamesEachLogin = true;
        return options;
    }

    const std::filesystem::path& runDir() const { return dir_.path(); }
    std::map<std::string, std::string> settings(std::map<std::string, std::string> extra = {}) const {
        extra.emplace("VELMO_RUN_DIR", runDir().string());
        extra.emplace("VELMO_TIME_SCALE", "0.01");
        extra.merge(sim_.variables());
        return extra;
    }
    std::unique_ptr<CliProcess> start(std::vector<std::string> arguments, std::map<std::string, std::string> extra = {}) {
        return std::make_unique<CliProcess>(runDir(), std::move(arguments), settings(std::move(extra)));
    }
    Finished run(std::vector<std::string> arguments, std::map<std::string, std::string> extra = {}) {
        return start(std::move(arguments), std::move(extra))->finish();
    }
    std::map<std::string, int> textsTo() const {
        std::map<std::string, int> counts;
        for (const SimSentText& text : service_.sentTexts()) ++counts[text.toUserName];
        return counts;
    }
    std::size_t requestsTo(std::string_view path) {
        std::size_t count = 0;
        for (const SimRequest& request : sim_.server().requests()) count += request.path == path ? 1 : 0;
        return count;
    }

    test::TempDir dir_;
    SimWebService service_;
    test::SimEnvironment sim_;
};

TEST_F(VelmoCliTest, WithoutATerminalWritesPlainLinesAndAQrCodeThatReadsBack) {
    const Finished check = run({"check", "--yes", "--interval", kInterval});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out.find('\x1b'), std::string::npos) << "no escape sequence where no terminal reads";
    EXPECT_EQ(linesStartingWith(check.out, "正在发送 "), kFriends) << "one line per friend";
    EXPECT_EQ(linesStartingWith(check.out, "登录成功：" + service_.scenario().self.nickName), 1u);
    const std::vector<std::string> lines = linesOf(check.out);
    EXPECT_TRUE(lines.back().starts_with("检测完成：共24人")) << lines.back();

    // The code drawn is the link the service's own picture encodes, the link beside it.
    const std::string link = "https://login.weixin.qq.com/l/" + service_.currentUuid();
    const auto linkLine = std::find(lines.begin(), lines.end(), link);
    ASSERT_NE(linkLine, lines.end());
    const auto codeStart = std::find(lines.begin(), linkLine, toUtf8(loginStepText(LoginStep::fetchingQrCode))) + 1;
    ASSERT_LT(codeStart, linkLine);
    const std::vector<std::string> code(codeStart, linkLine);
    EXPECT_EQ(test::modulesDrawn(code), qrCodeModules(link));
    for (const std::string& line : code) EXPECT_LE(test::cellsOf(line), 80u);
}

TEST_F(VelmoCliTest, OnATerminalTheProgressIsABarRedrawnInPlace) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::filesystem::path screen = ptsname(terminal);
    // The screen is read as it comes, or the child would wait on a full terminal.
    // Once the child has ended and all is read, the terminal says so (EIO).
    std::string shown;
    std::atomic<bool> drained = false;
    std::jthread reader([terminal, &shown, &drained](std::stop_token stop) {
        char buffer[4096];
        while (!stop.stop_requested()) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        drained = true;
    });
    test::ChildVelmo check(VELMO_CLI, {"check", "--yes", "--interval", kInterval}, settings(), screen,
                           runDir() / "errors.txt");
    ASSERT_TRUE(waitFor([&check] { return check.ended(); }));
    EXPECT_EQ(check.exitCode(), 0) << readTextFile(runDir() / "errors.txt");
    EXPECT_TRUE(waitFor([&drained] { return drained.load(); }));
    reader.request_stop();
    reader.join();
    ::close(terminal);

    // The code in black on white, the bar drawn again over itself for every friend, the summary below it.
    EXPECT_NE(shown.find("\x1b[30;47m"), std::string::npos);
    std::size_t redrawn = 0;
    for (std::size_t at = shown.find("\r\x1b[2K["); at != std::string::npos; at = shown.find("\r\x1b[2K[", at + 1)) ++redrawn;
    EXPECT_GE(redrawn, kFriends);
    EXPECT_NE(shown.find("]  24/24"), std::string::npos);
    EXPECT_EQ(linesStartingWith(shown, "正在发送 "), 0u) << "no line of its own for a friend";
    EXPECT_NE(shown.find("\r\x1b[2K检测完成：共24人"), std::string::npos);
}

TEST_F(VelmoCliTest, StoppedByCtrlCGoesOnWithResumeAndTextsEveryFriendOnce) {
    auto first = start({"check", "--yes", "--interval", kInterval});
    ASSERT_TRUE(waitFor([this] { return service_.sentTexts().size() >= 8; }));
    first->child().signal(SIGINT);
    const Finished stopped = first->finish();
    EXPECT_EQ(stopped.status, 3) << stopped.err;
    EXPECT_EQ(linesStartingWith(stopped.out, "已停止：已检测"), 1u) << stopped.out;
    const std::size_t textedBefore = service_.sentTexts().size();
    EXPECT_LT(textedBefore, kFriends);

    const QJsonArray runsStopped = jsonOf(run({"history", "--json"}).out)[u"runs"_s].toArray();
    ASSERT_EQ(runsStopped.size(), 1);
    EXPECT_EQ(runsStopped[0][u"how"_s].toString(), u"stopped"_s);
    EXPECT_EQ(runsStopped[0][u"sent"_s].toInt(), static_cast<int>(textedBefore));

    const Finished resumed = run({"check", "--yes", "--resume", "--interval", kInterval, "--json", "-", "--remark"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::map<std::string, int> texts = textsTo();
    EXPECT_EQ(texts.size(), kFriends);
    for (const auto& [userName, count] : texts) EXPECT_EQ(count, 1) << userName;

    // The run gone on with is the same run of the journal, now complete, and --remark gave every zombie its remark.
    const QJsonObject report = jsonOf(resumed.out);
    EXPECT_EQ(report[u"run"_s][u"friends"_s].toInt(), static_cast<int>(kFriends));
    EXPECT_EQ(report[u"run"_s][u"sent"_s].toInt(), static_cast<int>(kFriends));
    int zombies = 0;
    const SimScenario scenario = service_.scenario();
    for (const SimContact* person : scenario.ofKind(SimContactKind::person)) {
        if (person->friendship == SimFriendship::mutual) continue;
        ++zombies;
        EXPECT_TRUE(service_.remarkOf(person->userName).value_or("").starts_with("A0000")) << person->nickName;
    }
    EXPECT_GT(zombies, 0);
    EXPECT_EQ(report[u"run"_s][u"remarked"_s].toInt(), zombies);
    EXPECT_EQ(report[u"run"_s][u"deleted"_s].toInt() + report[u"run"_s][u"blocked"_s].toInt(), zombies);
    const QJsonArray runs = jsonOf(run({"history", "--json"}).out)[u"runs"_s].toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0][u"how"_s].toString(), u"completed"_s);
    EXPECT_EQ(runs[0][u"id"_s].toInt(), runsStopped[0][u"id"_s].toInt());
}

TEST_F(VelmoCliTest, OnlyTheFriendsOfTheNameListAreTexted) {
    // Three friends by their names, in the format of the exported lists, in UTF-8 with LF line ends.
    std::string list = "编号\t微信名称\t性别\t备注名称\n";
    const SimScenario scenario = service_.scenario();
    const std::vector<const SimContact*> persons = scenario.ofKind(SimContactKind::person);
    std::map<std::string, int> namesakes;
    for (const SimContact* person : persons) ++namesakes[person->nickName];
    std::set<std::string> named;
    for (const SimContact* person : persons) {
        const bool plain = person->nickName.find_first_of("<\\\"&") == std::string::npos;
        if (!plain || namesakes[person->nickName] > 1 || named.size() == 3) continue;
        named.insert(person->userName);
        list += std::to_string(named.size()) + "\t" + person->nickName + "\t男\t\n";
    }
    writeTextFile(runDir() / "名单.txt", list);
    const Finished check = run({"check", "--yes", "--interval", kInterval, "--only", (runDir() / "名单.txt").string()});
    ASSERT_EQ(check.status, 0) << check.err;
    std::set<std::string> texted;
    for (const auto& [userName, count] : textsTo()) texted.insert(userName);
    EXPECT_EQ(texted, named);
}

TEST_F(VelmoCliTest, TheEndOfTheSessionEndsTheCheckWithStatus2) {
    auto check = start({"check", "--yes", "--interval", kInterval});
    ASSERT_TRUE(waitFor([this] { return service_.sentTexts().size() >= 3; }));
    service_.endSession(SimSessionEnd::phoneLogout);
    const Finished ended = check->finish();
    EXPECT_EQ(ended.status, 2);
    // Said as the window says it: an end this soon after the login is most likely a restriction.
    EXPECT_NE(ended.err.find(toUtf8(earlySessionEndText())), std::string::npos) << ended.err;
    const QJsonArray runs = jsonOf(run({"history", "--json"}).out)[u"runs"_s].toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0][u"how"_s].toString(), u"broken off"_s);
}

TEST_F(VelmoCliTest, TheDaysCapEndsTheCheckWithStatus4) {
    writeIniValue(runDir() / "zi_zeru_ve.ini", "auto_reply", fromUtf8("每日发送上限"), "5");
    const std::string capReached = toUtf8(dailyCapReachedText(5));
    const Finished capped = run({"check", "--yes", "--interval", kInterval});
    EXPECT_EQ(capped.status, 4) << capped.err;
    EXPECT_EQ(linesOf(capped.err), std::vector<std::string>{capReached});
    EXPECT_EQ(service_.sentTexts().size(), 5u);
    // The day's texts are out: going on today sends nothing and says why.
    const Finished again = run({"check", "--yes", "--resume", "--interval", kInterval});
    EXPECT_EQ(again.status, 4) << again.err;
    EXPECT_EQ(linesOf(again.err), std::vector<std::string>{capReached});
    EXPECT_EQ(service_.sentTexts().size(), 5u);
}

TEST_F(VelmoCliTest, AReaderThatGoesAwayEndsTheCheckQuietly) {
    // bash tells velmo-cli's own status once head has read one line and gone; nothing else may reach standard error.
    const Finished piped =
        CliProcess(runDir(),
                   {"-c", "\"$0\" check --yes --interval 10000 | head -n 1 >/dev/null; echo ${PIPESTATUS[0]} >&2", VELMO_CLI},
                   settings(), "/bin/bash")
            .finish();
    EXPECT_EQ(piped.err, "3\n");
    EXPECT_EQ(requestsTo(kSendPath), 0u);
}

struct StatusCase {
    const char* name;
    std::vector<std::string> arguments;  // "{dir}" stands for the run directory
    std::map<std::string, std::string> settings;
    int status;
    bool anyRequest;   // whether the service may have heard from velmo-cli at all
    const char* says;  // on standard error
};

class VelmoCliStatusTest : public VelmoCliTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(VelmoCliStatusTest, SaysWhyInOneLineAndSendsNothing) {
    const StatusCase& c = GetParam();
    writeTextFile(runDir() / "blank.txt", "\r\n\r\n");
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
        if (const auto at = argument.find("{dir}"); at != std::string::npos) argument.replace(at, 5, runDir().string());
        arguments.push_back(argument);
    }
    const Finished finished = run(arguments, c.settings);
    EXPECT_EQ(finished.status, c.status) << finished.err;
    EXPECT_EQ(requestsTo(kSendPath), 0u);
    if (!c.anyRequest) {
        EXPECT_EQ(sim_.server().requests().size(), 0u);
    }
    // One line for a mistake; a refusal may come with the service's own words before it.
    const std::vector<std::string> errors = linesOf(finished.err);
    ASSERT_FALSE(errors.empty());
    if (c.status == 1) {
        EXPECT_EQ(errors.size(), 1u) << finished.err;
    }
    EXPECT_NE(errors.back().find(c.says), std::string::npos) << errors.back();
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, VelmoCliStatusTest,
    testing::Values(
        StatusCase{"unknownOption", {"check", "--fast"}, {}, 1, false, "--fast"},
        StatusCase{"missingTextsFile", {"check", "--yes", "--texts", "{dir}/none.txt"}, {}, 1, false, "none.txt"},
        StatusCase{"textsFileWithoutText", {"check", "--yes", "--texts", "{dir}/blank.txt"}, {}, 1, false, "没有可发送的内容"},
        StatusCase{"nameListWithoutNames", {"check", "--yes", "--only", "{dir}/blank.txt"}, {}, 1, false, "名单未导入"},
        // No keyboard to answer the question before the first login.
        StatusCase{"questionWithoutAnswer", {"check"}, {}, 1, false, "--yes"},
        StatusCase{"unknownRun", {"history", "99"}, {}, 1, false, "99"},
        // The account gets in only the desktop way; the plain web way is refused.
        StatusCase{"loginRefused", {"check", "--yes"}, {{"VELMO_DESKTOP_LOGIN", "0"}}, 2, true, "服务拒绝登录"}),
    [](const testing::TestParamInfo<StatusCase>& tested) { return std::string(tested.param.name); });

// The demo's own service in a process of its own: the road a user tries first, JSON on standard output.
TEST(VelmoCliDemo, ChecksEveryFriendOfTheScenarioAndWritesItsVerdicts) {
    test::TempDir dir;
    const std::map<std::string, std::string> settings = {{"VELMO_RUN_DIR", dir.path().string()},
                                                         {"VELMO_TIME_SCALE", "0.02"}};
    const std::filesystem::path sheet = dir.path() / "sheet.csv";
    const Finished check =
        CliProcess(dir.path(), {"check", "--demo", "--yes", "--json", "-", "--csv", sheet.string()}, settings).finish();
    ASSERT_EQ(check.status, 0) << check.err;
    // With the JSON on standard output, what a person reads goes to standard error.
    EXPECT_EQ(linesStartingWith(check.err, "正在发送 "), 300u);

    const SimScenario scenario = SimScenario::demo();
    std::map<std::string, std::vector<std::string>> expected;  // nickname: verdicts
    std::map<std::string, int> counts;
    for (const SimContact* person : scenario.ofKind(SimContactKind::person)) {
        expected[person->nickName].push_back(verdictOf(person->friendship));
        ++counts[verdictOf(person->friendship)];
    }
    const QJsonObject report = jsonOf(check.out);
    const QJsonArray friends = report[u"friends"_s].toArray();
    ASSERT_EQ(friends.size(), 300);
    std::map<std::string, int> found;
    int compared = 0;
    for (const QJsonValue entry : friends) {
        const std::string verdict = entry[u"verdict"_s].toString().toStdString();
        ++found[verdict];
        // Names with emoji or escapes read otherwise in the list; the others must carry their own verdict.
        const auto same = expected.find(entry[u"nick"_s].toString().toStdString());
        if (same == expected.end() || same->second.size() != 1) continue;
        EXPECT_EQ(verdict, same->second.front()) << same->first;
        ++compared;
    }
    EXPECT_GT(compared, 200);
    EXPECT_EQ(found, counts);
    const QJsonObject summary = report[u"run"_s].toObject();
    EXPECT_EQ(summary[u"friends"_s].toInt(), 300);
    EXPECT_EQ(summary[u"sent"_s].toInt(), 300);
    EXPECT_EQ(summary[u"deleted"_s].toInt(), counts["deleted"]);
    EXPECT_EQ(summary[u"blocked"_s].toInt(), counts["blocked"]);
    EXPECT_EQ(summary[u"remarked"_s].toInt(), 0);
    EXPECT_FALSE(summary[u"ended"_s].toString().isEmpty());

    // The sheet is the window's 好友列表.csv, and the journal gives it back: the same bytes, but that the
    // journal dates a notice when it writes it down, which may be the second after the notice came.
    const std::string written = readTextFile(sheet);
    ASSERT_TRUE(written.starts_with("\xEF\xBB\xBF序号,微信名称,性别,备注名称,省份,城市,结果,类型,"));
    EXPECT_EQ(linesOf(written).size(), 301u);
    const std::filesystem::path exported = dir.path() / "exported.csv";
    EXPECT_EQ(CliProcess(dir.path(), {"export", "--csv", exported.string()}, settings).finish().status, 0);
    const auto undated = [](const std::string& text) {
        return QString::fromStdString(text).replace(QRegularExpression(u"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"_s), u"<time>"_s);
    };
    EXPECT_EQ(undated(readFileBytes(exported)), undated(written));

    const QJsonArray runs = jsonOf(CliProcess(dir.path(), {"history", "--json"}, settings).finish().out)[u"runs"_s].toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0][u"how"_s].toString(), u"completed"_s);
    EXPECT_EQ(runs[0][u"deleted"_s].toInt(), counts["deleted"]);
    const Finished one = CliProcess(dir.path(), {"history", std::to_string(runs[0][u"id"_s].toInt()), "--json"}, settings).finish();
    EXPECT_EQ(jsonOf(one.out)[u"friends"_s].toArray(), friends);
}

}  // namespace
}  // namespace velmo
