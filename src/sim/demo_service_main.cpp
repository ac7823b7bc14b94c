// velmo-demo-service, the simulated service that "velmo --demo" starts beside
// itself. It writes the settings that point Velmo at it, one NAME=VALUE line
// each and then an empty line, and serves until its standard input closes
// (Velmo ended, however it ended) or it is asked to end by a signal: Ctrl+C in
// a terminal reaches it with Velmo. Either way it removes what it made.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>

#include "sim/demo_service.h"

int main(int argc, char** argv) {
    // Blocked before any thread starts, so that every thread leaves them to the signal descriptor.
    sigset_t endings;
    sigemptyset(&endings);
    for (const int ending : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endings, ending);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    const int endingSignals = signalfd(-1, &endings, SFD_CLOEXEC);

    QCoreApplication app(argc, argv);  // the service draws its pictures with Qt
    velmo::DemoService demo;
    for (const auto& [name, value] : demo.settings()) std::printf("%s=%s\n", name.c_str(), value.c_str());
    std::printf("\n");
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // nobody reads the settings pipe any more

    pollfd waits[] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                      {.fd = endingSignals, .events = POLLIN, .revents = 0}};
    for (;;) {
        if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
        if (waits[1].revents != 0) break;
        char byte = 0;
        if (waits[0].revents != 0 && read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
    return 0;  // the service stops and its certificate folder goes
}
