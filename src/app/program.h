// The running program: its state, its workers and the commands of the
// application shell. The windows call in here and show what it reports
// through `MainView`.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "core/background_task.h"
#include "core/main_view.h"
#include "core/program_state.h"
#include "core/worker.h"
#include "history/run_journal.h"
#include "screening/screening_commands.h"
#include "session/early_session_end.h"
#include "session/qr_login.h"

namespace velmo {

// "运行时间：" then days, "天 " and h:m:s, numbers without leading zeros.
Text runningTimeText(std::chrono::seconds elapsed);

class Program {
public:
    Program(RunSettings settings, MainView& view);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    ProgramState& state() { return state_; }
    const RunSettings& settings() const { return state_.settings(); }
    // velmo.db in the run directory: the runs and their outcomes, read by the history window.
    RunJournal& journal() { return journal_; }
    MainView& view() { return view_; }
    // Requested when the program closes.
    std::stop_token closingToken() const { return closing_.get_token(); }

    // Runs once the main window exists; the update check runs off the GUI thread, and the rest of the
    // start-up follows it. When the user takes an offered update it stops the workers and ends the
    // application's event loop with exit code 0 instead.
    void startUp();
    bool startedUp() const { return startedUp_; }
    // GUI thread: `then` runs once start-up is done (now, when it is).
    void whenStartedUp(std::function<void()> then);
    // Clears the session, the log folders and the profile panel.
    void resetSession();
    // Menu "退出登录" and the button's "退出": the sync loop and any login under way stop, the session is
    // cleared, and the button reads "登录".
    void logOut();
    // `按钮_登录`: logs in when it reads "登录", otherwise logs out.
    void loginButtonClicked();
    using LoginDone = std::function<void(LoginResult)>;
    // Menu "扫码登录", and the button: starts the login; `done` hears how it ended, on the GUI thread.
    // The button reads "退出" while the session is being opened and once it is open, "登录" again when
    // the login failed. Before start-up is done, or with a login under way, `done` hears alreadyRunning.
    void logIn(LoginDone done = {});
    bool loggingIn() const { return login_.running(); }
    // 系统设置→扫码登录: asks first when a run goes or results are shown, then logs in anew.
    void scanLoginClicked(LoginDone done = {});
    // The QR window is about to be destroyed.
    void onQrWindowDestroyed() { login_.onQrWindowDestroyed(); }
    // Menu "刷新列表": reads the contacts again (off the GUI thread) and refills the friend list; nothing
    // without a session. Refused, with a status text, while a run or another operation works on the lists.
    void refreshContacts();
    // A refresh, the group-member export, the remark deletion or a remark edit is under way.
    bool listWorkRunning() const;
    // The link "导入名单": shows the name list `chooseFile` names in the zombie list; refused as the refresh is.
    void importNameList(const std::function<std::string()>& chooseFile);
    // The run's buttons and options.
    ScreeningCommands& screening() { return screening_; }
    // Double-click on a friend row: asks for its new remark name and sets it.
    void editRemarkName(int row);
    // The link "导出群成员信息": reads the group members once a session, then writes their file.
    // Refused while a screening run or another export is going.
    void exportGroupMembers();
    // Menu "删除僵尸备注": clears every zombie remark, then says how many; refused while one runs.
    void deleteZombieRemarks();
    // Stops every worker; nothing runs on afterwards.
    void shutdown();
    // What a command is about to throw away or change, for the question before it.
    enum class Loss { logOut, refresh, zombieRemarks, closing };
    // True when the command loses nothing (no run going, no results shown), or the user agreed to it.
    bool agreesToLose(Loss loss);
    // GUI thread: the service ended the session with `code`. Everything running in it stops;
    // the lists and results stay on screen, and a screening run can go on after a new login.
    void onSessionEnded(int code);

private:
    // What start-up does once the update check is over.
    void finishStartUp();
    void showUpdateLogOnce();
    // The daily cap and the cool-down from the settings file; a value that is no number is said once.
    void readSendLimitsOnce();
    // Before the first login from this run directory: what such a login risks and what the check does,
    // until the user says 我已了解. False when the user cancels.
    bool understandsTheRisks();
    // Says once, naming the folder, that nothing will be kept when the run directory cannot be written.
    void tellIfRunDirectoryUnwritable();
    void showRunningTime(std::stop_token stop);

    void setLoginCaption(const Text& caption);
    // A screening or remark-all run, the zombie-remark deletion or the group-member export works on the lists.
    bool listsInUse() const;
    // True, after saying so, while the lists are in use.
    bool refusedWhileListsInUse();
    // Stops the refresh, the export and the remark commands.
    void stopListWork();
    // The login reads the group chats' details too; a refresh does not. False when the lists stay as they were.
    bool loadContactsAndShow(std::stop_token stop, bool withGroupDetails);
    void restartSyncLoop();
    // Stops the work of the session in hand before a new login replaces it.
    void endSessionWork();

    ProgramState state_;
    MainView& view_;
    RunJournal journal_;  // outlives the workers that tell it
    // Carries a worker's report of the session's end to the GUI thread; its queue dies with the program.
    QObject guiThreadContext_;
    std::stop_source closing_;
    BackgroundTask startingUp_;  // the update check
    bool startedUp_ = false;     // a login waits until start-up (the update check included) is done
    std::function<void()> onStartedUp_;
    Worker runningClock_;
    Worker syncLoop_;
    QrLogin login_;
    EarlySessionEnds earlyEnds_;  // GUI thread
    ScreeningCommands screening_;
    // The commands of the menus and links whose work waits on the service or the journal.
    BackgroundTask contactsRead_;
    BackgroundTask memberExport_;
    BackgroundTask remarkDeletion_;
    BackgroundTask remarkEdit_;
    std::atomic<bool> groupMembersRead_{false};  // once a session: the members hardly change meanwhile
    Text loginCaption_;
};

}  // namespace velmo
