#include "app/program.h"

#include <QCoreApplication>

#include <string>

#include "app/update_check.h"
#include "contacts/contact_retrieval.h"
#include "contacts/exports.h"
#include "contacts/group_members.h"
#include "contacts/friend_list_view.h"
#include "core/ini_file.h"
#include "core/log_folders.h"
#include "core/session_end.h"
#include "core/wait.h"
#include "core/zombie_count.h"
#include "http/code_pages.h"
#include "http/request_headers.h"
#include "http/text_files.h"
#include "screening/mass_messages.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "screening/zombie_notices.h"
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
    Text logIn = fromUtf8("登录");
    Text logOut = fromUtf8("退出");
    Text friendCount = fromUtf8("微信好友数量：0");
};

const ShellTexts& shellTexts() {
    static const ShellTexts texts;
    return texts;
}

// Ends an operation on the GUI thread when the program closes or the session ends.
class GuiOperationStop {
public:
    GuiOperationStop(std::stop_token closing, std::stop_token sessionEnd)
        : onClose_(std::move(closing), Requester{&source_}), onSessionEnd_(std::move(sessionEnd), Requester{&source_}) {}
    std::stop_token token() const { return source_.get_token(); }

private:
    struct Requester {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };
    std::stop_source source_;
    std::stop_callback<Requester> onClose_;
    std::stop_callback<Requester> onSessionEnd_;
};

constexpr const char* kVersionSection = "auto_reply";
constexpr const char* kVersionFile = "zi_zeru_ve.ini";
constexpr const char* kTraceSwitchFile = "log.txt";  // read from the current folder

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
      journal_(state_.runPath("velmo.db"), [&view](const Text& problem) { view.setStatusText(1, problem); }),
      login_(state_, view_,
             LoginSteps{.resetSession =
                            [this] {
                                endSessionWork();
                                resetSession();
                            },
                        .loadContacts = [this](std::stop_token stop) { loadContactsAndShow(stop, true); },
                        .restartSyncLoop = [this] { restartSyncLoop(); }}),
      screening_(state_, view_),
      loginCaption_(shellTexts().logIn) {
    state_.setRunJournal(journal_);
    setTimeScale(state_.settings().timeScale);
    setDefaultUserAgent(state_.settings().userAgent);
    state_.setSessionEndHandler([this](int code) {
        QMetaObject::invokeMethod(&guiThreadContext_, [this, code] { onSessionEnded(code); }, Qt::QueuedConnection);
    });
}

Program::~Program() { shutdown(); }

void Program::startUp() {
    startingUp_ = true;
    const struct StartedUp {
        bool& flag;
        ~StartedUp() { flag = false; }
    } startedUp{startingUp_};
    view_.setWindowCaption(shellTexts().windowCaption);
    if (checkForUpdate(state_.settings(), view_, closingToken())) {
        // The updater takes over. Only this process ends: other copies may be screening other accounts.
        shutdown();
        QCoreApplication::exit(0);
    }
    if (closingToken().stop_requested()) return;  // ending, or the window closed while the check waited
    createLogFolders(state_.logDir());
    loadMassMessages(state_);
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
    screening_.resetPause();
    view_.setCaption(Caption::分组框_好友, shellTexts().friends);
    state_.friendRows().clear();
    // A run broken off by the end of the last session keeps its zombies and their numbers to go on with.
    if (!screening_.hasBrokenOffRun()) {
        state_.zombieRows().clear();
        state_.setRemarkSequence(1);
    }
    view_.setCaption(Caption::标签_微信名称, shellTexts().nickName);
    view_.setCaption(Caption::标签_我的性别, shellTexts().sex);
    view_.setCaption(Caption::标签_登录状态, shellTexts().loginState);
    view_.setHeadImage({});
    view_.setCaption(Caption::标签_僵尸粉数量, zombieCountCaption(state_.zombieRows().rowCount()));
    view_.setCaption(Caption::标签_好友数量, shellTexts().friendCount);
    state_.setGroupMembersRead(false);
}

void Program::logOut() {
    screening_.stop();
    groupMemberReader_.stop();
    syncLoop_.stop();
    login_.stop();
    // Logging out is the user's own end of the session: nothing of it is kept to go on with.
    screening_.forgetBrokenOffRun();
    resetSession();
    view_.setStatusText(1, {});  // what the session's work last said is over
}

void Program::loginButtonClicked() {
    if (startingUp_) return;
    if (loginCaption_ != shellTexts().logIn) {
        logOut();
        setLoginCaption(shellTexts().logIn);
        return;
    }
    setLoginCaption(shellTexts().logOut);
    runLoginSequence();
}

LoginResult Program::runLoginSequence() {
    if (startingUp_) return LoginResult::alreadyRunning;
    return login_.runLoginSequence(closingToken());
}

void Program::endSessionWork() {
    screening_.breakOff();
    groupMemberReader_.stop();
    syncLoop_.stop();
}

void Program::onSessionEnded(int code) {
    if (!state_.sessionEnded()) return;  // a new login has replaced that session meanwhile
    endSessionWork();
    // The commands running on the GUI thread (refresh, remarks, the member export) end too.
    sessionEnd_.request_stop();
    sessionEnd_ = std::stop_source();
    view_.setCaption(Caption::标签_登录状态, fromUtf8("登录状态：已断开"));
    setLoginCaption(shellTexts().logIn);
    view_.setStatusText(1, sessionEndText(code));
}

void Program::loadContactsAndShow(std::stop_token stop, bool withGroupDetails) {
    const WebClient web = state_.webClient(stop);
    if (!loadContacts(state_, web, view_)) return;
    if (withGroupDetails) readGroupDetails(state_, web, view_);
    if (!stop.stop_requested()) fillFriendListView(state_, view_);
}

void Program::restartSyncLoop() {
    syncLoop_.start([this](std::stop_token stop) {
        SyncLoop(state_, [this](const JsonReader& reply, std::stop_token intakeStop) {
            processSyncMessages(ScreeningContext{state_, view_, std::move(intakeStop)}, reply);
        }).run(stop);
    });
}

void Program::refreshContacts() {
    if (refreshing_ || state_.session().baseUrl.empty()) return;
    refreshing_ = true;
    const GuiOperationStop stop(closingToken(), sessionEnd_.get_token());
    loadContactsAndShow(stop.token(), false);
    if (!stop.token().stop_requested()) view_.setStatusText(1, {});  // the page count is done with
    refreshing_ = false;
}

void Program::exportGroupMembers() {
    if (screening_.running() || exportingMembers_) {
        view_.showMessage(fromUtf8("不能同时操作"));
        return;
    }
    exportingMembers_ = true;
    const GuiOperationStop stop(closingToken(), sessionEnd_.get_token());
    if (!state_.groupMembersRead()) {
        groupMemberReader_.start([this](std::stop_token readerStop) {
            if (readGroupMembers(state_, view_, state_.webClient(readerStop))) state_.setGroupMembersRead(true);
        });
    }
    while (!state_.groupMembersRead() && waitWithEvents(500, stop.token())) {
    }
    if (state_.groupMembersRead()) writeGroupMemberFile(state_, view_, state_.contacts().groupMembers());
    exportingMembers_ = false;
}

void Program::editRemarkName(int row) {
    const GuiOperationStop stop(closingToken(), sessionEnd_.get_token());
    velmo::editRemarkName(ScreeningContext{state_, view_, stop.token()}, row);
}

void Program::deleteZombieRemarks() {
    if (deletingRemarks_) return;
    deletingRemarks_ = true;
    const GuiOperationStop stop(closingToken(), sessionEnd_.get_token());
    const auto result = velmo::deleteZombieRemarks(ScreeningContext{state_, view_, stop.token()});
    deletingRemarks_ = false;
    if (result) view_.showMessage(zombieRemarksDeletedText(*result));
}

void Program::setLoginCaption(const Text& caption) {
    loginCaption_ = caption;
    view_.setCaption(Caption::按钮_登录, caption);
}

void Program::shutdown() {
    closing_.request_stop();
    // Closing the program is not the user giving up the run: the next start offers to go on with it.
    screening_.stop(RunEnd::closed);
    groupMemberReader_.stop();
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
