// How soon a stop takes effect, on loopback: a request pending on a route that
// never answers in time, from request_stop() until HttpRequestEngine returns;
// and the simulated server with one connection pending, from stop() until it
// returns. The tests only bound these loosely, since a busy machine may be
// slow to run the stopped thread; this prints the latency itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "http/request_engine.h"
#include "support/engine_test_routes.h"
#include "sim/sim_server.h"
#include "sim/unique_fd.h"

namespace {

using namespace velmo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 50;
// How long a request or connection waits before the stop, so that it has settled into its wait.
constexpr auto kSettle = 20ms;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void printLatencies(const char* what, std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s:\n  min %.3f ms, median %.3f ms, max %.3f ms over %zu stops\n", what, milliseconds.front(),
                milliseconds[milliseconds.size() / 2], milliseconds.back(), milliseconds.size());
}

// Each round a request to a route that answers after a minute, stopped once the server has it.
std::vector<double> requestStopLatencies() {
    SimServer server({std::string(engineTestHost)});
    server.setHandler(engineTestRoute);
    const auto caFile = std::filesystem::temp_directory_path() / "velmo-stop-bench-ca.pem";
    server.certificates().writeCaFile(caFile);
    const TransportSettings transport(server.connectToSetting({std::string(engineTestHost)}), caFile.string());
    const std::string base = "https://" + std::string(engineTestHost);
    // The first connection under these settings reads their trust store, which no stop interrupts.
    if (HttpRequestEngine({.url = base + "/binary"}, transport).body.empty()) {
        std::fprintf(stderr, "the simulated server does not answer\n");
        std::exit(1);
    }

    std::vector<double> latencies;
    for (int round = 1; round <= kRounds; ++round) {
        std::stop_source stop;
        std::atomic<Clock::rep> stoppedAt{0};
        std::jthread stopper([&] {
            // The warm-up request and the earlier rounds' are recorded too.
            server.waitForRequests(static_cast<std::size_t>(round) + 1, 10s);
            std::this_thread::sleep_for(kSettle);
            stoppedAt = Clock::now().time_since_epoch().count();
            stop.request_stop();
        });
        HttpRequestEngine({.url = base + "/slow?ms=60000"}, transport, stop.get_token());
        const auto returned = Clock::now();
        stopper.join();
        latencies.push_back(millisecondsBetween(Clock::time_point(Clock::duration(stoppedAt.load())), returned));
    }
    server.stop();
    std::filesystem::remove(caFile);
    return latencies;
}

// A plain connection that has sent one request.
UniqueFd sendRequest(std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in server{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    const std::string_view request = "GET / HTTP/1.1\r\n\r\n";
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
        ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        std::fprintf(stderr, "cannot reach the simulated server\n");
        std::exit(1);
    }
    return socket;
}

// Each round a fresh server, one connection waiting as `handler` makes it, then the stop.
// With `readFirst` the client reads one byte of the reply and then no more.
std::vector<double> serverStopLatencies(const SimServer::Handler& handler, bool readFirst) {
    std::vector<double> latencies;
    for (int round = 0; round < kRounds; ++round) {
        SimServer server;
        server.setHandler(handler);
        const UniqueFd client = sendRequest(server.plainPort());
        char first = 0;
        if (!server.waitForRequests(1, 10s) || (readFirst && ::recv(client.get(), &first, 1, MSG_WAITALL) != 1)) {
            std::fprintf(stderr, "the simulated server does not answer\n");
            std::exit(1);
        }
        std::this_thread::sleep_for(kSettle);
        const auto start = Clock::now();
        server.stop();
        latencies.push_back(millisecondsBetween(start, Clock::now()));
    }
    return latencies;
}

}  // namespace

int main() {
    printLatencies("request engine, a pending HTTPS request stopped", requestStopLatencies());
    printLatencies("simulated server stopped, a reply held back 30 s",
                   serverStopLatencies(
                       [](const SimRequest&, const SimControl&) {
                           SimResponse response = simTextResponse(200, "late");
                           response.delayBeforeReply = 30s;
                           return response;
                       },
                       false));
    printLatencies("simulated server stopped, a client not reading a 16 MiB reply",
                   serverStopLatencies(
                       [](const SimRequest&, const SimControl&) {
                           return simTextResponse(200, std::string(16 << 20, 'x'));
                       },
                       true));
    return 0;
}
