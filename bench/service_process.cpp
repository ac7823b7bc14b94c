/*
 * Runs the simulated service in a forked child and hands the parent its connection settings
 * through a pipe. The child writes one newline-ended connect-to line on the ready pipe once its
 * server is set up and its CA file written, then blocks reading the keep-alive pipe. The parent
 * reads that line, exports VELMO_CA_FILE and VELMO_CONNECT_TO, and keeps only the keep-alive write
 * end. Closing that end in the destructor gives the child end of file, so it stops its server and
 * exits, and waitpid then reaps it.
 */
#include "bench/service_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sim/sim_server.h"
#include "sim/sim_web_service.h"

namespace velmo::bench {
namespace {

using namespace std::chrono_literals;

// Confirms the QR code at once and answers a login poll without holding it;
// synccheck is held as long as the real service holds it.
SimServiceOptions serviceOptions() {
    SimServiceOptions options;
    options.autoConfirmAfter = 10ms;
    options.loginPollHold = 50ms;
    return options;
}

[[noreturn]] void serve(std::size_t friendCount, const std::filesystem::path& caFile, int ready, int keepAlive) {
    int argc = 1;
    char name[] = "velmo-bench-service";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);  // the service draws its pictures with Qt
    SimWebService service(SimScenario::demo(friendCount), serviceOptions());
    SimServer server;
    server.setHandler(service.handler());
    server.setKeepAlive(true);
    server.certificates().writeCaFile(caFile);
    const std::string connectTo = server.connectToSetting(service.hostNames()) + "\n";
    // On a short write the child exits at once; the parent then reads end of file and throws if it
    // got nothing.
    if (write(ready, connectTo.data(), connectTo.size()) != static_cast<ssize_t>(connectTo.size())) std::_Exit(1);
    close(ready);
    char byte = 0;
    while (read(keepAlive, &byte, 1) > 0) {
    }
    server.stop();
    // _Exit skips the destructors and atexit handlers the child inherited from the parent's copy
    // of memory.
    std::_Exit(0);
}

}  // namespace

ServiceProcess::ServiceProcess(std::size_t friendCount)
    : caFile_(std::filesystem::temp_directory_path() / ("velmo-bench-ca-" + std::to_string(getpid()) + ".pem")) {
    int ready[2];
    int keepAlive[2];
    if (pipe(ready) != 0 || pipe(keepAlive) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork");
    if (child_ == 0) {
        close(ready[0]);
        close(keepAlive[1]);
        serve(friendCount, caFile_, ready[1], keepAlive[0]);
    }
    close(ready[1]);
    close(keepAlive[0]);
    keepAlive_ = keepAlive[1];
    std::string connectTo;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') connectTo += c;
    close(ready[0]);
    if (connectTo.empty()) throw std::runtime_error("the service did not start");
    setenv("VELMO_CA_FILE", caFile_.c_str(), 1);
    setenv("VELMO_CONNECT_TO", connectTo.c_str(), 1);
}

ServiceProcess::~ServiceProcess() {
    close(keepAlive_);
    waitpid(child_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove(caFile_, ignored);
}

}  // namespace velmo::bench
