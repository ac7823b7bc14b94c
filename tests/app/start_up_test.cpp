/*
 * Tests what Program does when it starts up, and the helpers it relies on. Each fixture test first
 * moves into a fresh temporary folder, because start-up reads "log.txt" from the current folder.
 * It then builds a Program whose RunSettings point at that same folder, calls startUp, and checks
 * two things: what the RecordingView was shown and what ended up on disk. The settings file keeps
 * the shown version under a key with a trailing blank, and a later Program over the same folder
 * reads that version back. The last tests call runningTimeText and ProgramState::writeTrace
 * directly, without a fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/program.h"
#include "core/ini_file.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// settings() hands this phrase to every Program, and the tracing test writes it into log.txt both
// exactly and with a line break.
constexpr const char* kPassPhrase = "Test#Pass!Phrase_0123456789abcd";

// Start-up reads "log.txt" from the current folder, so each test runs inside its own.
class StartUp : public ::testing::Test {
protected:
    // dir_ is declared first, so the folder exists before the switch; the destructor body restores
    // the old folder before dir_ is destroyed.
    StartUp() : previousFolder_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~StartUp() override { fs::current_path(previousFolder_); }

    // Built fresh on each call; a test that needs a different run directory copies these settings
    // and changes only that field.
    RunSettings settings() const {
        RunSettings s;
        s.runDir = dir_.path();
        s.tracePassPhrase = kPassPhrase;
        return s;
    }
    fs::path run(const char* name) const { return dir_.path() / name; }
    // The key keeps its trailing blank and goes through fromUtf8, so it matches the code-page
    // bytes stored in the file.
    std::string iniVersion() const { return readIniValue(run("zi_zeru_ve.ini"), "auto_reply", fromUtf8("版本号 ")); }

    test::TempDir dir_;
    fs::path previousFolder_;
    test::RecordingView view_;
};

TEST_F(StartUp, SetsTheCaptionAndMakesPrivateLogFolders) {
    Program program(settings(), view_);
    program.startUp();
    EXPECT_EQ(toUtf8(view_.windowCaption()), "VelmoV3.0.5 --- 全网首发 微信好友管理辅助软件 快速找出你的僵尸粉！");
    for (const char* folder : {"log", "log/sync"}) {
        ASSERT_TRUE(fs::is_directory(run(folder))) << folder;
        // Masking with perms::all keeps only the nine permission bits, and owner_all then means
        // group and others get no access.
        EXPECT_EQ(fs::status(run(folder)).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    }
    EXPECT_EQ(toUtf8(view_.caption(Caption::标签_好友数量)), "微信好友数量：0");
    EXPECT_EQ(toUtf8(view_.caption(Caption::分组框_好友)), "好友");
}

// The first start-up shows the log and stores 9012; the second reads 9012 back and shows nothing,
// so the count stays at 1.
TEST_F(StartUp, ShowsTheUpdateLogOncePerVersion) {
    {
        Program first(settings(), view_);
        first.startUp();
    }
    EXPECT_EQ(view_.updateLogShown(), 1);
    EXPECT_EQ(iniVersion(), "9012");
    // The settings file is the Windows format in the program's code page, the key with its trailing blank.
    EXPECT_EQ(readFileBytes(run("zi_zeru_ve.ini")), "[auto_reply]\r\n" + fromUtf8("版本号 ") + "=9012\r\n");
    {
        Program second(settings(), view_);
        second.startUp();
    }
    EXPECT_EQ(view_.updateLogShown(), 1);
}

TEST_F(StartUp, ShowsTheUpdateLogAgainForAnotherOrUnreadableVersion) {
    // An older number, a non-number and an empty value each differ from 9012, so every pass must
    // show the log once more and store 9012.
    for (const char* stored : {"9011", "abc", ""}) {
        writeIniValue(run("zi_zeru_ve.ini"), "auto_reply", fromUtf8("版本号 "), stored);
        const int before = view_.updateLogShown();
        Program program(settings(), view_);
        program.startUp();
        EXPECT_EQ(view_.updateLogShown(), before + 1) << stored;
        EXPECT_EQ(iniVersion(), "9012") << stored;
    }
}

// A kill while the settings file was being written leaves its temporary copy, never an empty file.
TEST_F(StartUp, RemovesWhatAKilledWriteLeftAndKeepsTheSettingsWhole) {
    {
        Program first(settings(), view_);
        first.startUp();
    }
    writeTextFile(run("zi_zeru_ve.ini.velmo-tmp"), "[auto_");
    fs::last_write_time(run("zi_zeru_ve.ini.velmo-tmp"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    Program second(settings(), view_);
    second.startUp();
    // The leftover temporary copy is removed, and the whole file still holds 9012, so no update
    // log or status message follows.
    EXPECT_FALSE(fs::exists(run("zi_zeru_ve.ini.velmo-tmp")));
    EXPECT_EQ(iniVersion(), "9012");
    EXPECT_EQ(view_.updateLogShown(), 1);
    EXPECT_TRUE(view_.status(StatusPart::message).empty());
}

TEST_F(StartUp, SaysOnceWhichFolderCannotBeWritten) {
    // A file where the run directory should be: no user, root included, can write there.
    writeTextFile(run("blocked"), "");
    RunSettings blocked = settings();
    blocked.runDir = run("blocked");
    {
        Program program(std::move(blocked), view_);
        program.startUp();
    }
    // A history of exactly one entry shows the unwritable folder is reported once, not once for
    // each folder start-up tries to create.
    EXPECT_EQ(view_.statusHistory(StatusPart::message), std::vector<Text>{fromUtf8("无法写入文件夹“" + run("blocked").string() +
                                                                  "”（文件夹不存在），日志、设置和检测结果都不会被保存")});
}

TEST_F(StartUp, SwitchesTracingOnOnlyForTheExactPassPhrase) {
    struct Case {
        const char* what;
        std::string content;
        bool traced;
    };
    // The comparison is byte for byte: a trailing CRLF is not trimmed, and an empty content writes
    // no file at all.
    for (const auto& c : {Case{"exact", kPassPhrase, true}, Case{"with a line break", std::string(kPassPhrase) + "\r\n", false},
                          Case{"missing", "", false}}) {
        // Removing the file first stops an earlier case's log.txt from carrying over into this
        // one.
        fs::remove(run("log.txt"));
        if (!c.content.empty()) writeTextFile(run("log.txt"), c.content);
        Program program(settings(), view_);
        program.startUp();
        EXPECT_EQ(program.state().traceEnabled(), c.traced) << c.what;
    }
}

TEST_F(StartUp, ResetSessionEmptiesTheLogFoldersButKeepsSubFolders) {
    Program program(settings(), view_);
    program.startUp();
    writeTextFile(run("log/qrcode.jpg"), "jpeg");
    writeTextFile(run("log/sync/sync1.txt"), "trace");
    fs::create_directory(run("log/keep"));
    // After the reset, uin is empty and syncRound is back to 1, while selfSex keeps its old value.
    program.state().updateSession([](SessionState& s) {
        s.uin = "12345";
        s.selfSex = "x";
        s.syncRound = 7;
    });
    program.state().cookieJar().replace("a=1;");
    program.resetSession();
    EXPECT_FALSE(fs::exists(run("log/qrcode.jpg")));
    EXPECT_FALSE(fs::exists(run("log/sync/sync1.txt")));
    EXPECT_TRUE(fs::is_directory(run("log/keep")));
    const SessionState session = program.state().session();
    EXPECT_EQ(session.uin, "");
    EXPECT_EQ(session.syncRound, 1);
    EXPECT_EQ(session.selfSex, "x");  // the next login overwrites it
    EXPECT_EQ(program.state().cookieJar().text(), "");
}

TEST_F(StartUp, TheClockShowsTheRunningTime) {
    Program program(settings(), view_);
    program.startUp();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to five seconds for the clock's first text, which is expected to show no time
    // elapsed.
    while (view_.status(StatusPart::runningTime).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(toUtf8(view_.status(StatusPart::runningTime)), "运行时间：0天 0:0:0");
}

TEST(RunningTimeText, WritesDaysAndTimeWithoutLeadingZeros) {
    using std::chrono::seconds;
    EXPECT_EQ(toUtf8(runningTimeText(seconds(0))), "运行时间：0天 0:0:0");
    // 3909 seconds are 1 hour, 5 minutes and 9 seconds, so the text reads "1:5:9".
    EXPECT_EQ(toUtf8(runningTimeText(seconds(3600 + 5 * 60 + 9))), "运行时间：0天 1:5:9");
    // 90187 seconds are one day plus 3787 seconds, which gives "1天 1:3:7".
    EXPECT_EQ(toUtf8(runningTimeText(seconds(25 * 3600 + 3 * 60 + 7))), "运行时间：1天 1:3:7");
}

TEST(WriteTrace, ReplacesTheFileOfItsNameAndMasksSecrets) {
    test::TempDir dir;
    RunSettings settings;
    settings.runDir = dir.path();
    ProgramState state(settings);
    fs::create_directories(dir.path() / "log/sync");

    // A text that must be built is not built at all while tracing is off.
    int built = 0;
    // Counts its calls, which shows that with tracing off the text is never built.
    const auto costlyText = [&built] {
        ++built;
        return std::string("built");
    };
    state.writeTrace("1", "off");
    state.writeTrace("2", costlyText);
    EXPECT_FALSE(fs::exists(dir.path() / "log/1.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "log/2.txt"));
    EXPECT_EQ(built, 0);

    state.setTraceEnabled(true);
    state.updateSession([](SessionState& s) {
        s.skey = "@crypt_abc_123";
        s.sid = "SidValue1234";
    });
    state.cookieJar().replace("webwx_data_ticket=gSdA8xyz;");
    state.writeTrace("1", "first");
    state.writeTrace("2", costlyText);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(readTextFile(dir.path() / "log/2.txt"), "built");
    // The values of skey and sid, the URL-encoded skey and the cookie value are each replaced by
    // ***.
    state.writeTrace("1", "skey=@crypt_abc_123&sid=SidValue1234 skey=%40crypt_abc_123 Cookie: webwx_data_ticket=gSdA8xyz;");
    // A backslash in a trace name puts the file in a subfolder: this one lands at
    // log/sync/sync1.txt.
    state.writeTrace("sync\\sync1", "round one");
    state.writeTrace("3", "<error><skey>@crypt_x</skey><wxsid>s</wxsid><wxuin>1</wxuin><pass_ticket>p%2B</pass_ticket></error>");
    EXPECT_EQ(readTextFile(dir.path() / "log/3.txt"),
              "<error><skey>***</skey><wxsid>***</wxsid><wxuin>***</wxuin><pass_ticket>***</pass_ticket></error>");
    // Only skey, sid and uin are masked here; deviceid and wxuin keep their values.
    state.writeTrace("heartbeat", "synccheck?r=1&skey=%40c&sid=x&uin=12&deviceid=e1&wxuin=5");
    EXPECT_EQ(readTextFile(dir.path() / "log/heartbeat.txt"), "synccheck?r=1&skey=***&sid=***&uin=***&deviceid=e1&wxuin=5");
    EXPECT_EQ(readTextFile(dir.path() / "log/1.txt"), "skey=***&sid=*** skey=*** Cookie: webwx_data_ticket=***;");
    EXPECT_EQ(readTextFile(dir.path() / "log/sync/sync1.txt"), "round one");
    // Trace files are readable and writable by their owner alone.
    EXPECT_EQ(fs::status(dir.path() / "log/1.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace velmo
