// Runs changes handed over by other threads on the GUI thread, at the eye's
// pace: what is queued runs at most every 50 ms, and a later change for the
// same target replaces one still queued, so a worker reporting every friend
// costs a few paints a second, and the last state shown is always the latest.
// The hand-over is guarded by our own lock, so the order of events is plain to
// see for any reader (and for ThreadSanitizer, which cannot see inside Qt).
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace velmo {

class GuiThreadQueue : public QObject {
    Q_OBJECT
public:
    // What a change sets: a kind of control and which one of that kind.
    using Target = std::pair<int, int>;
    static constexpr std::chrono::milliseconds kPace{50};

    // The GUI thread's.
    explicit GuiThreadQueue(QObject* parent);

    // Any thread. Changes for different targets run in the order first queued.
    // Work still queued when the queue is destroyed is dropped.
    void post(Target target, std::function<void()> work);
    // GUI thread, when it sets `target` itself: what a worker queued for it is older.
    void dropQueued(Target target);

private:
    Q_INVOKABLE void runQueued();

    struct Change {
        Target target;
        std::function<void()> work;
    };

    std::mutex mutex_;
    std::vector<Change> queued_;
    bool wakeUpPending_ = false;
    // The GUI thread's alone.
    QTimer pacer_;
    std::chrono::steady_clock::time_point lastRun_;
};

}  // namespace velmo
