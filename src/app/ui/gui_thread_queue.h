// Runs work handed over by other threads on the GUI thread, in order. The
// hand-over is guarded by our own lock, so the order of events is plain to
// see for any reader (and for ThreadSanitizer, which cannot see inside Qt).
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace velmo {

class GuiThreadQueue : public QObject {
    Q_OBJECT
public:
    explicit GuiThreadQueue(QObject* parent) : QObject(parent) {}

    // Any thread. Work still queued when the queue is destroyed is dropped.
    void post(std::function<void()> work);

private:
    Q_INVOKABLE void runQueued();

    std::mutex mutex_;
    std::deque<std::function<void()>> queued_;
    bool wakeUpPending_ = false;
};

}  // namespace velmo
