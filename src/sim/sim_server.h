// The simulated web service: a small HTTP/1.1 server on 127.0.0.1 with one
// TLS port and one plain port, for integration tests and the demo mode. It
// records every request byte-exact and lets handlers inject faults at the
// byte level, which a ready-made server library would hide.
//
// One request per connection, every reply carrying "Connection: close",
// unless told to keep connections alive as the real service does: then a
// connection whose reply went out whole waits for the next request, and only
// a reply with a fault ends it. Each request records the connection it came on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/openssl_ptr.h"
#include "sim/sim_control.h"
#include "sim/sim_message.h"
#include "sim/test_certificates.h"
#include "sim/unique_fd.h"

namespace velmo {

class SimConnection;

class SimServer {
public:
    // Runs on the connection's thread, possibly on several at once.
    using Handler = std::function<SimResponse(const SimRequest&, const SimControl&)>;

    static constexpr std::size_t maxHeadBytes = 64 * 1024;
    static constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;

    // Listens at once; the certificate names `certificateHostNames`. Until a
    // handler is set every request gets 404. Throws std::runtime_error.
    SimServer();
    explicit SimServer(const std::vector<std::string>& certificateHostNames);
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;
    ~SimServer();

    std::uint16_t tlsPort() const { return tlsPort_; }
    std::uint16_t plainPort() const { return plainPort_; }
    const TestCertificates& certificates() const { return certificates_; }

    // The value for VELMO_CONNECT_TO (curl's connect-to list): for each host
    // "HOST:443:127.0.0.1:TLSPORT,HOST:80:127.0.0.1:PLAINPORT", comma-joined.
    std::string connectToSetting(const std::vector<std::string>& hosts) const;

    void setHandler(Handler handler);
    // For connections accepted from now on.
    void setKeepAlive(bool keepAlive) { keepAlive_ = keepAlive; }

    // Every complete request received, in arrival order, each with the time it came. Malformed requests
    // (answered 400, 411, 413 or 431 by the server itself) are not recorded.
    std::vector<SimRequest> requests() const;
    void clearRequests();
    // True once at least `count` requests are recorded; false after `timeout`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // Closes the listeners, ends every connection and joins every thread.
    // Idempotent; never call it from a handler.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void acceptLoop();
    void acceptFrom(int listener, bool tls);
    void reapFinishedWorkers();
    void serve(UniqueFd socket, bool tls, std::uint64_t number);
    // Serves one request of `connection`, whose bytes read so far are `received`;
    // true when the connection stays open for another.
    bool serveOne(SimConnection& connection, std::string& received, bool tls, std::uint64_t number);
    void record(const SimRequest& request);
    SimResponse dispatch(const SimRequest& request) const;

    TestCertificates certificates_;
    SslCtxPtr tlsContext_;
    UniqueFd tlsListener_;
    UniqueFd plainListener_;
    UniqueFd stopFd_;  // an eventfd, written once by stop(); readable from then on
    std::uint16_t tlsPort_ = 0;
    std::uint16_t plainPort_ = 0;
    SimControl control_;
    std::atomic<bool> keepAlive_{false};
    std::uint64_t connectionsAccepted_ = 0;  // the accept thread's alone

    mutable std::mutex handlerMutex_;
    Handler handler_;

    mutable std::mutex requestsMutex_;
    mutable std::condition_variable requestsChanged_;
    std::vector<SimRequest> requests_;

    std::mutex stopMutex_;
    bool stopped_ = false;
    std::thread acceptThread_;
    std::list<Worker> workers_;  // the accept thread's alone until stop() joined it
};

}  // namespace velmo
