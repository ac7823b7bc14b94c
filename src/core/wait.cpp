#include "core/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "http/request_engine.h"

namespace velmo {
namespace {

std::atomic<double> scaleFactor{1.0};

bool onGuiThread() {
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool waitInEventLoop(std::chrono::milliseconds duration, const std::stop_token& stop) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(duration);
    {
        // May fire on any thread, so the quit is posted to the loop's own thread,
        // as an event Qt makes and frees itself.
        std::stop_callback onStop(stop, [&loop] { QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit)); });
        if (!stop.stop_requested()) loop.exec();
    }
    return !stop.stop_requested();
}

bool sleepStoppably(std::chrono::milliseconds duration, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

void setTimeScale(double scale) { scaleFactor = scale > 0 ? scale : 1.0; }

double timeScale() { return scaleFactor; }

bool waitWithEvents(int milliseconds, std::stop_token stop) {
    const auto duration = std::chrono::milliseconds(static_cast<long long>(std::max(0, milliseconds) * timeScale()));
    return onGuiThread() ? waitInEventLoop(duration, stop) : sleepStoppably(duration, stop);
}

void keepEventsFlowingDuringRequests() {
    setRequestWaitPump([] {
        if (!onGuiThread()) return false;
        QCoreApplication::processEvents();
        return true;
    });
}

}  // namespace velmo
