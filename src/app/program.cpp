/*
 * Program owns the shared ProgramState, the run journal, the QR login, the screening commands and
 * the background workers, and carries the shell's commands out through them. startUp can run an
 * update check off the GUI thread; finishStartUp then prepares folders, settings and the session
 * and sets startedUp_, which gates every login. The login's steps call back into resetSession,
 * loadContactsAndShow and restartSyncLoop, and the sync loop hands each reply to the screening
 * code. A session end reported through the state's handler is queued to the GUI thread through
 * guiThreadContext_. shutdown requests closing_ and stops every worker.
 */
#include "app/program.h"

#include <QCoreApplication>
#include <QTimer>

#include <string>

#include "app/update_check.h"
#include "contacts/contact_retrieval.h"
#include "contacts/exports.h"
#include "contacts/group_members.h"
#include "contacts/friend_list_view.h"
#include "contacts/name_list_import.h"
#include "core/ini_file.h"
#include "core/log_folders.h"
#include "core/program_version.h"
#include "core/save_failure.h"
#include "core/send_limits.h"
#include "core/session_end.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "http/request_headers.h"
#include "text/text_files.h"
#include "screening/mass_messages.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "screening/zombie_notices.h"
#include "session/sync_loop.h"

namespace velmo {
namespace {

// The program's own captions, converted once from the UTF-8 source.
struct ShellTexts {
    Text windowCaption = fromUtf8("VelmoV") + kVersionText + fromUtf8(" --- 全网首发 微信好友管理辅助软件 快速找出你的僵尸粉！");
    Text runningTime = fromUtf8("运行时间：");
    Text day = fromUtf8("天 ");
    Text versionKey = fromUtf8("版本号 ");
    Text understoodKey = fromUtf8("登录前已了解");
    Text beforeLoginTitle = fromUtf8("登录前请了解");
    Text beforeLogin = fromUtf8(
        "自2025年起，用这类工具以网页微信的方式登录的帐号，有的收到了微信的警告，"
        "有的被限制扫码登录其他设备（扫码登录受限），时间从几天到几周不等。\n\n"
        "检测会给每个勾选的好友发一条消息：真实的好友会收到并看到这条消息。\n\n"
        "检测结果只保存在这台电脑上，不会上传到任何地方。");
    Text understood = fromUtf8("我已了解");
    Text cancel = fromUtf8("取消");
    Text friends = fromUtf8("好友");
    Text nickName = fromUtf8("微信名称");
    Text sex = fromUtf8("我的性别");
    Text loginState = fromUtf8("登录状态");
    Text logIn = fromUtf8("登录");
    Text logOut = fromUtf8("退出");
    Text friendCount = fromUtf8("微信好友数量：0");
};

// Built on the first call and shared afterwards, so each caption is converted from UTF-8 only
// once.
const ShellTexts& shellTexts() {
    static const ShellTexts texts;
    return texts;
}

constexpr const char* kVersionSection = "auto_reply";
// The run directory's ini file: its auto_reply section keeps the shown update number and the risk
// acceptance, and readSendLimits reads the send limits from the same file.
constexpr const char* kVersionFile = "zi_zeru_ve.ini";
constexpr const char* kTraceSwitchFile = "log.txt";  // read from the current folder

}  // namespace

// Example: 90061 seconds gives 90061/86400 = 1 day, 90061/3600 % 24 = 1 hour, 90061/60 % 60 = 1
// minute and 90061 % 60 = 1 second, that is "运行时间：1天 1:1:1".
Text runningTimeText(std::chrono::seconds elapsed) {
    const long long total = elapsed.count();
    return shellTexts().runningTime + std::to_string(total / 86400) + shellTexts().day +
           std::to_string(total / 3600 % 24) + ":" + std::to_string(total / 60 % 60) + ":" +
           std::to_string(total % 60);
}

// Members are built in declaration order: state_ first, so that journal_ and login_ can use it.
// The lambdas capture `this` or `view`, and the workers that call them are stopped in the
// destructor.
Program::Program(RunSettings settings, MainView& view)
    : state_(std::move(settings)),
      view_(view),
      journal_(state_.runPath("velmo.db"), [&view](const Text& problem) { view.setStatusText(StatusPart::message, problem); }),
      login_(state_, view_,
             LoginSteps{.resetSession =
                            [this] {
                                // The old session's work stops before its state is cleared, so no
                                // worker goes on with a half-reset session.
                                endSessionWork();
                                resetSession();
                            },
                        .loadContacts = [this](std::stop_token stop) { loadContactsAndShow(stop, true); },
                        .restartSyncLoop = [this] { restartSyncLoop(); }}),
      screening_(state_, view_),
      loginCaption_(shellTexts().logIn) {
    state_.setRunJournal(journal_);
    // The time scale and user agent come from the settings and are applied before any request can
    // be made.
    setTimeScale(state_.settings().timeScale);
    setDefaultUserAgent(state_.settings().userAgent);
    // The handler may be called from any thread. Queuing the call on guiThreadContext_ runs
    // onSessionEnded on the GUI thread, and a call still pending is dropped when that object is
    // destroyed with the program.
    state_.setSessionEndHandler([this](int code) {
        QMetaObject::invokeMethod(&guiThreadContext_, [this, code] { onSessionEnded(code); }, Qt::QueuedConnection);
    });
}

// Stops the workers before the members they use are destroyed.
Program::~Program() { shutdown(); }

void Program::startUp() {
    view_.setWindowCaption(shellTexts().windowCaption);
    // With no update host there is no check, and start-up finishes at once on the GUI thread.
    if (state_.settings().updateHost.empty()) {
        finishStartUp();
        return;
    }
    // The window works meanwhile; a login waits until start-up is done.
    const RunSettings& settings = state_.settings();
    // The URL and transport are copied into the task, so the fetch reads nothing from state_ off
    // the GUI thread.
    startingUp_.start(
        [url = updateInfoUrl(settings.updateHost), transport = settings.transport](std::stop_token stop) {
            return fetchLatestVersion(url, transport, stop);
        },
        [this](int latest) {
            // When offerUpdate returns false, start-up goes on as if there had been no check.
            if (!offerUpdate(state_.settings(), view_, latest)) {
                finishStartUp();
                return;
            }
            // The updater takes over. Only this process ends: other copies may be screening other accounts.
            shutdown();
            // The exit is delayed by updaterHeadStart() and returns 0 from the event loop.
            QTimer::singleShot(updaterHeadStart(), [] { QCoreApplication::exit(0); });
        });
}

// The order matters: the log folders exist before they are checked for writing, the mass messages
// and trace switch are read before the session is reset, and startedUp_ is set last so no login
// can start earlier.
void Program::finishStartUp() {
    removeStaleTemporaryFiles(state_.settings().runDir);
    createLogFolders(state_.logDir());
    tellIfRunDirectoryUnwritable();
    loadMassMessages(state_);
    // Tracing is on only when log.txt in the current folder holds exactly the configured pass
    // phrase.
    state_.setTraceEnabled(readTextFile(kTraceSwitchFile) == state_.settings().tracePassPhrase);
    showUpdateLogOnce();
    resetSession();
    readSendLimitsOnce();
    state_.setStartTime(std::chrono::system_clock::now());
    runningClock_.start([this](std::stop_token stop) { showRunningTime(stop); });
    startedUp_ = true;
    // std::exchange empties onStartedUp_ before the call, so the waiting callback runs once.
    if (onStartedUp_) std::exchange(onStartedUp_, nullptr)();
}

void Program::readSendLimitsOnce() {
    const ReadSendLimits read = readSendLimits(state_.runPath(kVersionFile));
    // Only the limits in the screening options are replaced; the other options keep their values.
    state_.updateScreeningOptions([&read](ScreeningOptions& options) { options.limits = read.limits; });
    if (!read.problem.empty()) view_.setStatusText(StatusPart::message, read.problem);
}

void Program::tellIfRunDirectoryUnwritable() {
    // The run directory is checked first, then the log folder. The loop returns after the first
    // failure, so at most one folder is named.
    for (const auto& folder : {state_.settings().runDir, state_.logDir()}) {
        const std::error_code error = tryWritingIn(folder);
        if (!error) continue;
        view_.setStatusText(StatusPart::message, fromUtf8("无法写入文件夹“") + fromUtf8(folder.string()) + fromUtf8("”（") +
                                   fileErrorReason(error) + fromUtf8("），日志、设置和检测结果都不会被保存"));
        return;
    }
}

void Program::resetSession() {
    // The session is replaced by a fresh one that keeps only the sex and head image.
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
        state_.zombieList().clear();
        screening_.runState().setRemarkSequence(1);
    }
    view_.setCaption(Caption::标签_微信名称, shellTexts().nickName);
    view_.setCaption(Caption::标签_我的性别, shellTexts().sex);
    view_.setCaption(Caption::标签_登录状态, shellTexts().loginState);
    view_.setHeadImage({});
    view_.setCaption(Caption::标签_僵尸粉数量, state_.zombieList().countCaption());
    view_.setCaption(Caption::标签_好友数量, shellTexts().friendCount);
    // Group members are read again in the next session.
    groupMembersRead_ = false;
}

void Program::logOut() {
    // All workers stop before resetSession clears the lists and the session they read.
    screening_.stop();
    stopListWork();
    syncLoop_.stop();
    login_.stop();
    screening_.logOut();
    resetSession();
    setLoginCaption(shellTexts().logIn);
    view_.setStatusText(StatusPart::message, fromUtf8("已退出登录"));
}

void Program::loginButtonClicked() {
    if (!startedUp_) return;
    // The caption is the login state: logIn, logOut and onSessionEnded keep it up to date.
    if (loginCaption_ != shellTexts().logIn) {
        if (agreesToLose(Loss::logOut)) logOut();
        return;
    }
    if (understandsTheRisks()) logIn();
}

bool Program::understandsTheRisks() {
    const ShellTexts& texts = shellTexts();
    const auto file = state_.runPath(kVersionFile);
    // Once the user has agreed, the flag "1" is stored in the ini file and the question is not
    // asked again. Any answer other than choice 0 (我已了解) cancels the login.
    if (readIniValue(file, kVersionSection, texts.understoodKey) == "1") return true;
    if (view_.askChoice(texts.beforeLogin, {texts.understood, texts.cancel}, texts.beforeLoginTitle) != 0) return false;
    writeIniValue(file, kVersionSection, texts.understoodKey, "1");
    return true;
}

void Program::logIn(LoginDone done) {
    if (!startedUp_ || login_.running()) {
        if (done) done(LoginResult::alreadyRunning);
        return;
    }
    // The button says what a click will do, however the login was started: end the session being opened.
    setLoginCaption(shellTexts().logOut);
    login_.start([this, done = std::move(done)](LoginResult result) {
        // A failed or stopped login puts the caption back to 登录, unless the program is closing,
        // because shutdown requests closing_ first.
        if (result != LoginResult::loggedIn && !closingToken().stop_requested()) setLoginCaption(shellTexts().logIn);
        if (result == LoginResult::loggedIn) {
            // The login time is recorded so that earlyEnds_ can tell a session that ends soon
            // after it apart from an ordinary end.
            earlyEnds_.loggedIn(EarlySessionEnds::Clock::now());
            screening_.tellIfRunToGoOn();
        }
        if (done) done(result);
    });
}

void Program::scanLoginClicked(LoginDone done) {
    // A new login replaces the lists and results on screen, as a log-out does.
    if (!understandsTheRisks() || !agreesToLose(Loss::logOut)) {
        if (done) done(LoginResult::stopped);
        return;
    }
    logIn(std::move(done));
}

void Program::whenStartedUp(std::function<void()> then) {
    if (startedUp_) {
        then();
    } else {
        // Only one callback waits: a second call before start-up is done replaces the first.
        onStartedUp_ = std::move(then);
    }
}

bool Program::listWorkRunning() const {
    return contactsRead_.running() || memberExport_.running() || remarkDeletion_.running() || remarkEdit_.running();
}

void Program::stopListWork() {
    contactsRead_.stop();
    memberExport_.stop();
    remarkDeletion_.stop();
    remarkEdit_.stop();
}

void Program::endSessionWork() {
    screening_.breakOff();
    stopListWork();
    syncLoop_.stop();
}

void Program::onSessionEnded(int code) {
    // `sessionEnded()` is false when a newer login has already replaced the session that ended.
    if (!state_.sessionEnded()) return;  // a new login has replaced that session meanwhile
    endSessionWork();
    view_.setCaption(Caption::标签_登录状态, fromUtf8("登录状态：已断开"));
    setLoginCaption(shellTexts().logIn);
    // Velmo never logs in again by itself: an end right after the login is most likely a restriction.
    const EarlySessionEnds::End end = earlyEnds_.ended(EarlySessionEnds::Clock::now());
    // An ordinary end is described by its code, while any early end gets the early-end text. Only
    // a repeated early end also shows the advice dialog.
    const Text said = end == EarlySessionEnds::End::ordinary ? sessionEndText(code) : earlySessionEndText();
    view_.setStatusText(StatusPart::message, said);
    view_.notifyDesktop(said, true);
    if (end == EarlySessionEnds::End::earlyAgain) view_.showMessage(earlyAgainAdvice());
}

bool Program::loadContactsAndShow(std::stop_token stop, bool withGroupDetails) {
    const WebClient web = state_.webClient(stop);
    // When the contacts cannot be loaded the call returns false, and the lists on screen stay as
    // they were.
    if (!loadContacts(state_, web, view_)) return false;
    if (withGroupDetails) readGroupDetails(state_, web, view_);
    // The stop is checked after the group details are read, so a stopped login or refresh never
    // refills the view.
    if (stop.stop_requested()) return false;
    fillFriendListView(state_, view_);
    return true;
}

void Program::restartSyncLoop() {
    syncLoop_.start([this](std::stop_token stop) {
        // Each start builds a new SyncLoop. Each reply is passed to processSyncMessages with the
        // intake's own stop token.
        SyncLoop(state_, [this](const JsonReader& reply, std::stop_token intakeStop) {
            processSyncMessages(ScreeningContext{state_, view_, screening_.runState(), std::move(intakeStop)}, reply, screening_.zombiesToRemark());
        }).run(stop);
    });
}

bool Program::listsInUse() const {
    // Unlike listWorkRunning, this includes a screening run and leaves out the refresh and remark
    // edits.
    return screening_.running() || remarkDeletion_.running() || memberExport_.running();
}

bool Program::refusedWhileListsInUse() {
    if (!listsInUse()) return false;
    static const Text busy = fromUtf8("正在筛选、备注或导出，列表不能更换：请等它结束或点“停止”后再试");
    view_.setStatusText(StatusPart::message, busy);
    return true;
}

void Program::refreshContacts() {
    // A refresh needs no refresh already running, a session base URL, and lists that are not in
    // use. The last check shows its own status text.
    if (contactsRead_.running() || state_.session().baseUrl.empty() || refusedWhileListsInUse()) return;
    contactsRead_.start([this](std::stop_token stop) { return loadContactsAndShow(stop, false); },
                        [this](bool shown) {
                            // The page count is done with; a failure's reason stays.
                            if (shown) view_.setStatusText(StatusPart::message, {});
                        });
}

void Program::importNameList(const std::function<std::string()>& chooseFile) {
    if (!refusedWhileListsInUse()) velmo::importNameList(state_, view_, chooseFile);
}

void Program::exportGroupMembers() {
    if (screening_.running() || memberExport_.running()) {
        view_.showMessage(fromUtf8("不能同时操作"));
        return;
    }
    // Read once a session: the members of the group chats hardly change meanwhile.
    memberExport_.start(
        [this](std::stop_token stop) {
            // The flag is atomic because the worker sets it while the GUI thread clears it in
            // resetSession. It is set only when a read succeeds, so a failed read is tried again
            // on the next click.
            if (!groupMembersRead_ && readGroupMembers(state_, view_, state_.webClient(stop))) groupMembersRead_ = true;
            return groupMembersRead_.load();
        },
        [this](bool read) {
            // The file is written in the completion callback, and only after the members were
            // read.
            if (read) writeGroupMemberFile(state_, view_, state_.contacts().groupMembers());
        });
}

void Program::editRemarkName(int row) {
    const std::optional<RemarkEdit> edit = askRemarkEdit(state_, view_, row);
    // No edit (the user cancelled) starts no work.
    if (!edit) return;
    remarkEdit_.start(
        [this, edit = *edit](std::stop_token stop) {
            setRemarkName(ScreeningContext{state_, view_, screening_.runState(), std::move(stop)}, edit.userName, edit.remark);
        },
        [] {});
}

void Program::deleteZombieRemarks() {
    if (remarkDeletion_.running()) return;
    remarkDeletion_.start(
        [this](std::stop_token stop) { return velmo::deleteZombieRemarks(ScreeningContext{state_, view_, screening_.runState(), std::move(stop)}); },
        [this](std::optional<ZombieRemarksDeleted> result) {
            if (result) view_.showMessage(zombieRemarksDeletedText(*result));
        });
}

bool Program::agreesToLose(Loss loss) {
    static const Text ok = fromUtf8("确定");
    static const Text cancel = fromUtf8("取消");
    const ListTable& friends = state_.friendRows();
    // Results count as shown when there is any zombie row, or when any friend row has a result
    // other than none.
    const bool results = state_.zombieRows().rowCount() > 0 ||
                         friends.countResults(FriendResult::none) < friends.rowCount();
    const bool busy = listsInUse();
    // Deleting the remarks changes them on the phone: asked whenever there is something to delete. Closing an
    // idle window loses nothing: the results are in the journal.
    if (!busy && !results && loss != Loss::zombieRemarks) return true;
    if (!busy && loss == Loss::closing) return true;
    const char* question = "";
    switch (loss) {
        case Loss::logOut: question = "退出登录将停止正在进行的操作，并清空好友列表和检测结果。确定退出吗？"; break;
        case Loss::refresh: question = "刷新列表将重新读取好友，清除勾选和检测结果。确定刷新吗？"; break;
        case Loss::zombieRemarks:
            question = "将清除所有好友的僵尸备注，恢复它们原有的备注，手机上的备注也随之改变。确定吗？";
            break;
        case Loss::closing: question = "关闭窗口将停止正在进行的操作，窗口中的检测结果也不再显示。确定关闭吗？"; break;
    }
    // No friend is started while the user decides: what is asked about must not grow meanwhile.
    screening_.runState().hold(true);
    const bool agreed = view_.askChoice(fromUtf8(question), {ok, cancel}) == 0;
    screening_.runState().hold(false);
    return agreed;
}

void Program::setLoginCaption(const Text& caption) {
    loginCaption_ = caption;
    view_.setCaption(Caption::按钮_登录, caption);
}

void Program::shutdown() {
    // Requested first, so callbacks that check closingToken(), such as the login's, already see
    // the program closing.
    closing_.request_stop();
    // Closing the program is not the user giving up the run: the next start offers to go on with it.
    screening_.stop(RunEnd::closed);
    startingUp_.stop();
    stopListWork();
    login_.stop();
    syncLoop_.stop();
    runningClock_.stop();
}

void Program::showUpdateLogOnce() {
    const auto file = state_.runPath(kVersionFile);
    // The number is stored before the log is shown, so each update's log is shown only once per
    // run directory.
    const int shown = leadingNumber(readIniValue(file, kVersionSection, shellTexts().versionKey));
    if (shown == kUpdateNumber) return;
    writeIniValue(file, kVersionSection, shellTexts().versionKey, std::to_string(kUpdateNumber));
    view_.showUpdateLogModal();
}

void Program::showRunningTime(std::stop_token stop) {
    // Shows the time at once, then again about every second for as long as waitFor returns true.
    do {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                             state_.startTime());
        view_.setStatusText(StatusPart::runningTime, runningTimeText(elapsed));
    } while (waitFor(1000, stop));
}

}  // namespace velmo
