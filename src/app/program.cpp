#include "app/program.h"

#include <charconv>
#include <string>

#include "contacts/contact_retrieval.h"
#include "contacts/friend_list_view.h"
#include "core/ini_file.h"
#include "core/log_folders.h"
#include "core/wait.h"
#include "http/code_pages.h"
#include "http/text_files.h"
#include "session/sync_loop.h"

namespace velmo {
namespace {

// The program's own captions, converted once from the UTF-8 source.
struct ShellTexts {
    Text windowCaption = fromUtf8("VelmoV3.0.5 --- 全网首发 微信好友管理辅助软件 快速找出你的僵尸粉！");
    Text runningTime = fromUtf8("运行时间：");
    Text day = fromUtf8("天 ");
    Text versionKey = fromUtf8("版本号 ");
    Text friends = fromUtf8("好友");
    Text nickName = fromUtf8("微信名称");
    Text sex = fromUtf8("我的性别");
    Text loginState = fromUtf8("登录状态");
    Text zombieCount = fromUtf8("僵尸粉数量：0");
    Text logIn = fromUtf8("登录");
    Text logOut = fromUtf8("退出");
    Text friendCount = fromUtf8("微信好友数量：0");
};

const ShellTexts& shellTexts() {
    static const ShellTexts texts;
    return texts;
}

constexpr const char* kVersionSection = "auto_reply";
constexpr const char* kVersionFile = "zi_zeru_ve.ini";
constexpr const char* kTraceSwitchFile = "log.txt";  // read from the current folder

// Leading decimal digits; anything else reads as 0.
int leadingNumber(std::string_view value) {
    int number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

}  // namespace

Text runningTimeText(std::chrono::seconds elapsed) {
    const long long total = elapsed.count();
    return shellTexts().runningTime + std::to_string(total / 86400) + shellTexts().day +
           std::to_string(total / 3600 % 24) + ":" + std::to_string(total / 60 % 60) + ":" +
           std::to_string(total % 60);
}

Program::Program(RunSettings settings, MainView& view)
    : state_(std::move(settings)),
      view_(view),
      login_(state_, view_,
             LoginSteps{.resetSession = [this] { resetSession(); },
                        .loadContacts = [this](std::stop_token stop) { loadContactsAndShow(stop); },
                        .restartSyncLoop = [this] { restartSyncLoop(); }}),
      loginCaption_(shellTexts().logIn) {
    setTimeScale(state_.settings().timeScale);
}

Program::~Program() { shutdown(); }

void Program::startUp() {
    view_.setWindowCaption(shellTexts().windowCaption);
    createLogFolders(state_.logDir());
    state_.setTraceEnabled(readTextFile(kTraceSwitchFile) == state_.settings().tracePassPhrase);
    showUpdateLogOnce();
    resetSession();
    state_.setStartTime(std::chrono::system_clock::now());
    runningClock_.start([this](std::stop_token stop) { showRunningTime(stop); });
}

void Program::resetSession() {
    sessionEnd_.request_stop();
    sessionEnd_ = std::stop_source();
    state_.updateSession([](SessionState& session) {
        // The head image and sex stay for the next login to overwrite.
        session = SessionState{.selfSex = std::move(session.selfSex), .selfHeadImage = std::move(session.selfHeadImage)};
    });
    state_.cookieJar().replace({});
    clearLogFolders(state_.logDir());
    state_.setScreeningPaused(false);
    view_.setCaption(Caption::分组框_好友, shellTexts().friends);
    state_.friendRows().clear();
    state_.zombieRows().clear();
    state_.setRemarkSequence(1);
    view_.setCaption(Caption::标签_微信名称, shellTexts().nickName);
    view_.setCaption(Caption::标签_我的性别, shellTexts().sex);
    view_.setCaption(Caption::标签_登录状态, shellTexts().loginState);
    view_.setHeadImage({});
    view_.setCaption(Caption::标签_僵尸粉数量, shellTexts().zombieCount);
    view_.setCaption(Caption::标签_好友数量, shellTexts().friendCount);
    state_.setGroupMembersRead(false);
}

void Program::logOut() {
    syncLoop_.stop();
    login_.stop();
    resetSession();
}

void Program::loginButtonClicked() {
    if (loginCaption_ != shellTexts().logIn) {
        logOut();
        setLoginCaption(shellTexts().logIn);
        return;
    }
    setLoginCaption(shellTexts().logOut);
    runLoginSequence();
}

LoginResult Program::runLoginSequence() {
    view_.setStatusText(1, {});  // an earlier failure's text no longer applies
    const LoginResult result = login_.runLoginSequence(closingToken());
    const Text failure = loginFailureText(result);
    if (!failure.empty()) view_.setStatusText(1, failure);
    return result;
}

void Program::loadContactsAndShow(std::stop_token stop) {
    if (loadContacts(state_, state_.webClient(stop))) fillFriendListView(state_, view_);
}

void Program::restartSyncLoop() {
    syncLoop_.start([this](std::stop_token stop) {
        SyncLoop(state_, [](std::stop_token) {}).run(stop);
    });
}

void Program::refreshContacts() {
    if (refreshing_ || state_.session().baseUrl.empty()) return;
    refreshing_ = true;
    std::stop_source stop;
    std::stop_callback onClose(closingToken(), [&stop] { stop.request_stop(); });
    std::stop_callback onSessionEnd(sessionEnd_.get_token(), [&stop] { stop.request_stop(); });
    loadContactsAndShow(stop.get_token());
    refreshing_ = false;
}

void Program::setLoginCaption(const Text& caption) {
    loginCaption_ = caption;
    view_.setCaption(Caption::按钮_登录, caption);
}

void Program::shutdown() {
    closing_.request_stop();
    login_.stop();
    syncLoop_.stop();
    runningClock_.stop();
}

void Program::showUpdateLogOnce() {
    const auto file = state_.runPath(kVersionFile);
    const int shown = leadingNumber(readIniValue(file, kVersionSection, shellTexts().versionKey));
    if (shown == ProgramState::kProgramVersion) return;
    writeIniValue(file, kVersionSection, shellTexts().versionKey, std::to_string(ProgramState::kProgramVersion));
    view_.showUpdateLogModal();
}

void Program::showRunningTime(std::stop_token stop) {
    do {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                             state_.startTime());
        view_.setStatusText(0, runningTimeText(elapsed));
    } while (waitWithEvents(1000, stop));
}

}  // namespace velmo
