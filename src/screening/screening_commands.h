// The run's controls in the main window: 按钮_开始群发 starts the screening
// run (or the remark-all run when 选择框_备注僵尸粉 is not ticked) and stops it,
// 按钮_暂停群发 pauses and continues, and the two remark options exclude each other.
#pragma once

#include <atomic>

#include "core/worker.h"

namespace velmo {

class MainView;
class ProgramState;

class ScreeningCommands {
public:
    ScreeningCommands(ProgramState& state, MainView& view);

    // GUI thread. "开始": starts a run; "停止": ends it at once.
    void toggleRun();
    // GUI thread. Starts a run unless one is going.
    void startRun();
    // GUI thread: "暂停" holds the screening run before its next friend, "继续" lets it go on.
    void togglePause();
    // GUI thread, after the click changed the box.
    void onRemarkZombiesOption(bool ticked);
    void onRemarkAllOption(bool ticked);
    // Ends a running run; the start button reads "开始" again.
    void stop();
    // The session ended: no longer paused, the pause button reads "暂停".
    void resetPause();
    bool running() const { return running_; }

private:
    void run(std::stop_token stop, bool screening);

    ProgramState& state_;
    MainView& view_;
    std::atomic<bool> running_{false};  // what the start button's caption says: "停止" while true
    bool pauseShown_ = false;           // the pause button reads "继续"
    Worker screeningThread_;
};

}  // namespace velmo
