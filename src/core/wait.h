// The one delay routine of the program. On the GUI thread it runs a nested
// event loop, so the windows keep working and commands can run meanwhile; on a
// worker it is a plain sleep. A stop ends it at once on either.
#pragma once

#include <chrono>
#include <future>
#include <stop_token>

namespace velmo {

// Multiplies every wait and pacing delay (VELMO_TIME_SCALE); tests and the demo shrink them.
void setTimeScale(double scale);
double timeScale();

// Returns true when the (scaled) time has passed, false when stopped first.
bool waitWithEvents(int milliseconds, std::stop_token stop = {});

// Runs `work` on a thread of its own and returns its answer; on the GUI thread the events flow meanwhile.
template <class Work>
auto answerOfWorker(Work work) -> decltype(work()) {
    std::future<decltype(work())> answer = std::async(std::launch::async, std::move(work));
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) waitWithEvents(10);
    return answer.get();
}

// From then on a request made on the GUI thread keeps its events flowing while
// it waits, as a wait there does; requests on workers wait plainly.
void keepEventsFlowingDuringRequests();

}  // namespace velmo
