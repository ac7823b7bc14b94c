/*
 * Uses a self-pipe. onSignal only bumps an atomic count and writes one byte, and a QSocketNotifier
 * on the read end then runs the stored handler in the event loop. A second signal calls _exit with
 * the constructor's status.
 */
#include "cli/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>

namespace velmo {
namespace {

int wakePipe[2] = {-1, -1};
std::atomic<int> interruptCount{0};
int secondExitStatus = 1;

extern "C" void onSignal(int) {
    if (interruptCount.fetch_add(1) > 0) _exit(secondExitStatus);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
}

}  // namespace

Interrupts::Interrupts(int exitStatus) {
    secondExitStatus = exitStatus;
    // When pipe2 fails, no handlers are installed and SIGINT/SIGTERM keep their default action.
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_, [this] {
        char byte = 0;
        // Drains the non-blocking pipe so that several signals call the handler once.
        while (::read(wakePipe[0], &byte, 1) == 1) {
        }
        if (handler_) handler_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting on the keyboard gives up on the interrupt.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

Interrupts::~Interrupts() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool Interrupts::interrupted() const { return interruptCount > 0; }

}  // namespace velmo
