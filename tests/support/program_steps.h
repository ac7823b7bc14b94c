// The program's commands run off the GUI thread and answer through its event
// loop; these take a command to its end as a test needs, letting the loop run.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/program.h"

namespace velmo::test {

// Waits, letting the GUI thread's events run, until `done` holds or the time is up.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Starts the login and returns how it ended; `stopped` when it had not ended within the limit. The event
// loop waits for the answer without polling, so a timed program can measure the road's own CPU.
inline LoginResult logInAndWait(Program& program, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // Shared with the callback, which may come after a test that gave up has gone on.
    const auto result = std::make_shared<std::optional<LoginResult>>();
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    program.logIn([result, waiting = QPointer<QEventLoop>(&loop)](LoginResult r) {
        *result = r;
        if (waiting) waiting->quit();
    });
    if (!result->has_value()) loop.exec();
    return result->value_or(LoginResult::stopped);
}

// Clicks "开始" and waits until the journal has been read and the run started, or the start was refused.
inline void startRunAndWait(Program& program) {
    program.screening().startRun();
    eventually([&program] { return !program.screening().starting(); });
}

// Waits until the program's start-up, the update check included, is done.
inline bool startUpAndWait(Program& program) {
    program.startUp();
    return eventually([&program] { return program.startedUp(); });
}

// Waits until the refresh, the export and the remark commands have ended.
inline bool listWorkDone(Program& program) {
    return eventually([&program] { return !program.listWorkRunning(); });
}

}  // namespace velmo::test
