// The run's controls in the main window: 按钮_开始群发 starts the screening
// run (or the remark-all run when 选择框_备注僵尸粉 is not ticked) and stops it,
// 按钮_暂停群发 pauses and continues, and the two remark options exclude each other.
#pragma once

#include <atomic>
#include <limits>
#include <map>
#include <optional>

#include "core/background_task.h"
#include "core/worker.h"
#include "core/zombie_list.h"
#include "screening/awaited_notices.h"
#include "screening/broken_off_run.h"
#include "screening/zombies_to_remark.h"

namespace velmo {

class MainView;
class ProgramState;

class ScreeningCommands {
public:
    ScreeningCommands(ProgramState& state, MainView& view);

    // GUI thread. "开始": starts a run; "停止": ends it at once.
    void toggleRun();
    // GUI thread. Starts a run unless one is going. After a run broken off by the end of a
    // session, asks whether to go on with it or start again; the session must be alive. The journal is
    // read first, off the GUI thread: the questions and the run follow once it is in.
    void startRun();
    // GUI thread: "暂停" holds the screening run before its next friend, "继续" lets it go on.
    void togglePause();
    // GUI thread, after the click changed the box.
    void onRemarkZombiesOption(bool ticked);
    void onRemarkAllOption(bool ticked);
    // Ends a running run; the start button reads "开始" again. The journal keeps how it ended; every
    // end but a finish is offered to go on with at the next "开始".
    void stop(RunEnd how = RunEnd::stopped);
    // GUI thread: the session ended. A screening run ends at once, the friend in flight left
    // unjudged, and is kept to go on in the next session; a remark-all run just ends.
    void breakOff();
    bool hasBrokenOffRun() const { return brokenOff_.has_value(); }
    // Where the message intake puts the zombies it found for the run to remark while sending.
    ZombiesToRemark& zombiesToRemark() { return toRemark_; }
    // The user's own log-out: a run going on stops; the journal keeps it to go on with after a login.
    void logOut();
    // After a login: says in the status bar when a run of this account can be gone on with.
    void tellIfRunToGoOn();
    // The session ended: no longer paused, the pause button reads "暂停".
    void resetPause();
    bool running() const { return running_; }
    // GUI thread: a "开始" reads the journal before it asks and starts.
    bool starting() const { return journalRead_.running(); }

private:
    // What the journal says before a screening run starts.
    struct StartFacts {
        int leftToday = std::numeric_limits<int>::max();  // friends the day's cap still allows
        bool journalReadable = true;
        std::optional<UnfinishedRun> unfinished;  // the account's, unless a run broken off here is in hand
    };
    void startWithJournal(StartFacts facts);
    // Asks to start and starts. `awaitedRows`: friends texted before a break, waited for and not texted again.
    void launch(bool screening, bool resuming, const std::vector<int>& awaitedRows, int leftToday, int judged = 0);
    void run(std::stop_token stop, bool screening, bool resuming);
    // Asks whether to go on with the broken-off run; nothing when the user chose neither.
    std::optional<bool> askToResume();
    static Text howFarText(const BrokenOffRun& run);
    // "：已检测N/M人" of the run just stopped.
    Text howFarStopped() const;
    // Says what the run will do and asks to start it.
    // `leftToday`: friends the day's cap still allows.
    bool confirmStart(bool screening, bool resuming, int leftToday);
    // The journal's unfinished run of the account logged in; its id is kept to go on with.
    std::optional<BrokenOffRun> adoptJournaledRun(std::optional<UnfinishedRun> run);
    // After a run from the journal is restored: its zombies back in the zombie list, numbered on.
    void listRestoredZombies();

    ProgramState& state_;
    MainView& view_;
    std::atomic<bool> running_{false};  // what the start button's caption says: "停止" while true
    bool pauseShown_ = false;           // the pause button reads "继续"
    bool screeningRunning_ = false;     // the run going is a screening run, not remark-all; GUI thread
    long long journalRunId_ = 0;        // the journal's run that brokenOff_ came from; 0: this program's own
    // Which notice listed each zombie of that run, by its key and by the remark it was given.
    std::map<FriendKey, ZombieKind> journaledKinds_;
    // A zombie remark may have gone to several zombies in turn: it is told apart by the nickname beside it.
    std::map<std::pair<Text, Text>, ZombieKind> journaledKindsByRemark_;
    std::optional<BrokenOffRun> brokenOff_;
    // The run's friends texted whose verdict is awaited: the run's own while it goes, read once it has stopped.
    AwaitedNotices awaited_;
    // Zombies the intake found while sending, for the run to remark: the sync loop waits on nothing but the service.
    ZombiesToRemark toRemark_;
    Worker screeningThread_;
    Worker journalReader_;
    BackgroundTask journalRead_;  // what a "开始" needs of the journal
};

}  // namespace velmo
