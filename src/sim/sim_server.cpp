/*
 * Runs the simulated HTTP/1.1 service on two loopback ports. One accept thread polls both
 * listeners and the stop eventfd, and gives each accepted socket a worker thread of its own. A
 * worker does the TLS handshake where needed, then loops in serveOne: it reads a head and body
 * from a carry-over buffer, records the request, asks the current handler for a reply and writes
 * it with whatever fault the reply names. Recorded requests are guarded by requestsMutex_ and
 * announced through requestsChanged_. stop() raises the control's stop flag and signals the
 * eventfd, then joins the accept thread before any worker.
 */
#include "sim/sim_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "text/text_ops.h"
#include "sim/sim_connection.h"

namespace velmo {
namespace {

// A client that goes quiet this long loses its connection, so a forgotten
// socket cannot pin a thread for the life of the demo.
constexpr std::chrono::milliseconds idleLimit{30'000};
// Upper bound on one read, and also the size of the shared space buffer that writeBlanks sends
// from.
constexpr std::size_t readChunk = 64 * 1024;
// The blank line that ends a request head; the offset where it is found is the head's length.
constexpr std::string_view headEnd = "\r\n\r\n";

// Reads errno to build the message, so it must be called right after the failing call, before
// anything else can change errno.
[[noreturn]] void failSystem(const char* what) {
    throw std::runtime_error(std::string("simulated service: ") + what + ": " + std::strerror(errno));
}

UniqueFd openListener(std::uint16_t& port) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.valid()) failSystem("socket");
    const int yes = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) failSystem("bind");
    if (::listen(listener.get(), SOMAXCONN) != 0) failSystem("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) failSystem("getsockname");
    // getsockname reports the port in network byte order.
    port = ntohs(address.sin_port);
    return listener;
}

// libcurl offers h2 and http/1.1; naming http/1.1 keeps it from guessing.
int selectHttp11(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                 unsigned int inLength, void*) {
    // ALPN wire format: each protocol name is preceded by its length byte, and this list has one
    // entry of 8 bytes.
    static const unsigned char http11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    unsigned char* selected = nullptr;
    // If the client did not offer http/1.1, NOACK lets the handshake go on without ALPN instead of
    // failing it.
    if (SSL_select_next_proto(&selected, outLength, http11, sizeof http11, in, inLength) != OPENSSL_NPN_NEGOTIATED) {
        return SSL_TLSEXT_ERR_NOACK;
    }
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

SslCtxPtr makeTlsContext(const TestCertificates& certificates) {
    SslCtxPtr context(SSL_CTX_new(TLS_server_method()));
    if (!context) throw std::runtime_error("simulated service: SSL_CTX_new failed");
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // Partial writes, and a retry from a different buffer address, let a write that stops part way
    // on the non-blocking socket be finished later with the rest.
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_alpn_select_cb(context.get(), selectHttp11, nullptr);
    certificates.installInto(context.get());
    return context;
}

// The reply to a request the server refuses by itself.
SimResponse refusal(int status, std::string message) {
    // The message always ends in a newline, so a plain-text refusal reads as one line.
    SimResponse response = simTextResponse(status, std::move(message) + "\n");
    response.headers.emplace_back("Content-Type", "text/plain");
    return response;
}

// The result of bodyLength: a body size when refusalStatus is 0, otherwise the status to refuse
// with.
struct BodyLength {
    std::size_t bytes = 0;
    int refusalStatus = 0;  // non-zero: refuse with this status
};

BodyLength bodyLength(const SimRequest& request) {
    // Chunked bodies are never sent by our client; refusing them keeps the reader small.
    if (request.hasHeader("Transfer-Encoding")) return {0, 411};
    // A request without Content-Length has an empty body.
    BodyLength length;
    bool seen = false;
    for (const auto& [name, value] : request.headers) {
        // Checking the length first stops a longer name that merely begins with Content-Length
        // from matching; startsWithNoCase then makes the match case-insensitive.
        if (name.size() != 14 || !startsWithNoCase(name, "Content-Length")) continue;
        // Only digits, and at most 12 of them, so stoull can neither throw nor overflow. An empty
        // value, a sign or a space gives 400.
        if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) {
            return {0, 400};
        }
        const std::size_t bytes = std::stoull(value);
        // Repeated Content-Length headers pass only when they agree: 5 and 5 is accepted, 5 and 6
        // gives 400.
        if (seen && bytes != length.bytes) return {0, 400};
        length.bytes = bytes;
        seen = true;
    }
    // Checked after the loop, so the limit applies to the one agreed value.
    if (length.bytes > SimServer::maxBodyBytes) return {0, 413};
    return length;
}

// Sends `count` spaces out of one shared buffer of readChunk spaces. For example, 150000 goes out
// as 65536, 65536 and 18928. It returns false at the first failed write.
bool writeBlanks(SimConnection& connection, std::size_t count) {
    static const std::string blanks(readChunk, ' ');
    for (; count > 0; count -= std::min(count, blanks.size())) {
        if (!connection.writeAll(std::string_view(blanks).substr(0, count))) return false;
    }
    return true;
}

// Sends the head at once, then the body in pieces of trickleBytes, waiting trickleEvery before
// each piece. A 10-byte body with step 4 goes out as 4, 4 and 2. A zero step becomes 1 so the loop
// advances. It stops as soon as sleepFor returns false or a write fails.
void trickle(SimConnection& connection, const std::string& head, const SimResponse& response,
             const SimControl& control) {
    if (!connection.writeAll(head)) return;
    const std::string_view body = response.body;
    const std::size_t step = std::max<std::size_t>(1, response.trickleBytes);
    for (std::size_t at = 0; at < body.size(); at += step) {
        if (!control.sleepFor(response.trickleEvery) || !connection.writeAll(body.substr(at, step))) return;
    }
}

// Reads until the client hangs up, the idle limit passes or the server stops.
void awaitHangUp(SimConnection& connection) {
    std::string ignored;
    while (connection.readSome(ignored, readChunk)) ignored.clear();
}

// Writes the reply the way the handler asked for, including its faults, and
// ends the connection unless it is kept for another request. True when it is.
bool reply(SimConnection& connection, const SimResponse& response, bool headOnly, const SimControl& control,
           bool keepAlive = false) {
    // For an odd size the half rounds down: a 7-byte body sends 3 bytes.
    const std::string_view half = std::string_view(response.body).substr(0, response.body.size() / 2);
    // Only a whole reply leaves the connection fit for another request, and
    // without a Content-Length only the end of the stream tells where it ends.
    keepAlive = keepAlive && response.fault == Fault::none && response.addContentLength;
    // The head is built from the final keepAlive decision, so what it announces matches whether
    // the connection is kept.
    const std::string head = responseHead(response, keepAlive);
    bool whole = false;
    switch (response.fault) {
        // Nothing is written; finish() below ends the connection without a reply.
        case Fault::closeWithoutReply:
            break;
        case Fault::dropMidBody:
            // The write's result is ignored because the connection ends below either way.
            connection.writeAll(head + std::string(half));
            break;
        case Fault::stallMidBody:
            // After half the body the connection is held open and drained until the client hangs
            // up, the idle limit passes or the server stops.
            if (connection.writeAll(head + std::string(half))) awaitHangUp(connection);
            break;
        case Fault::trickle:
            trickle(connection, head, response, control);
            break;
        case Fault::none:
            // Head and body in one buffer, so they leave in as few segments as possible.
            if (headOnly) {
                // A HEAD request gets the head alone.
                whole = connection.writeAll(head);
            } else {
                whole = connection.writeAll(head + response.body) && writeBlanks(connection, response.trailingBlanks);
            }
            break;
    }
    // `whole` is set only in the Fault::none case, so a reply with any fault never keeps the
    // connection.
    if (keepAlive && whole) return true;
    connection.finish();
    return false;
}

}  // namespace

// Delegates with the default host names for the certificate.
SimServer::SimServer() : SimServer(defaultSimHostNames()) {}

// Members are built in declaration order, so the certificates exist before the TLS context that
// installs them.
SimServer::SimServer(const std::vector<std::string>& certificateHostNames)
    : certificates_(TestCertificates::make(certificateHostNames)), tlsContext_(makeTlsContext(certificates_)) {
    tlsListener_ = openListener(tlsPort_);
    plainListener_ = openListener(plainPort_);
    stopFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!stopFd_.valid()) failSystem("eventfd");
    // Started last, once both listeners and the stop eventfd exist, because acceptLoop polls all
    // three.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// stop() returns at once if it already ran, so an explicit stop before destruction is harmless.
SimServer::~SimServer() { stop(); }

std::string SimServer::connectToSetting(const std::vector<std::string>& hosts) const {
    std::string setting;
    for (const auto& host : hosts) {
        if (!setting.empty()) setting += ',';
        setting += host + ":443:127.0.0.1:" + std::to_string(tlsPort_) + ',';
        setting += host + ":80:127.0.0.1:" + std::to_string(plainPort_);
    }
    return setting;
}

void SimServer::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

// Returns a copy, so the caller can inspect it while workers keep recording.
std::vector<SimRequest> SimServer::requests() const {
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

void SimServer::clearRequests() {
    std::lock_guard lock(requestsMutex_);
    requests_.clear();
}

// The predicate is checked before the first wait, so a count already reached returns true at once;
// record() notifies after each push.
bool SimServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(requestsMutex_);
    return requestsChanged_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void SimServer::stop() {
    // Under stopMutex_, concurrent or repeated calls do the shutdown work only once.
    std::lock_guard lock(stopMutex_);
    if (stopped_) return;
    stopped_ = true;
    // Raised before the eventfd is signalled, so a worker that checks control_.stopping() after
    // waking sees it.
    control_.requestStop();
    const std::uint64_t one = 1;
    if (::write(stopFd_.get(), &one, sizeof one) < 0) {
        // Cannot happen with a fresh eventfd; the joins below would then hang, so say why.
        std::perror("simulated service: waking connections");
    }
    // The accept thread is joined before workers_ is touched, because until then only that thread
    // changes the list.
    if (acceptThread_.joinable()) acceptThread_.join();
    // The listeners close only after the accept thread is gone, so it never polls a closed
    // descriptor.
    tlsListener_.reset();
    plainListener_.reset();
    // Each join waits for a connection to end, which is how stop() waits for every connection.
    for (auto& worker : workers_) worker.thread.join();
    workers_.clear();
}

void SimServer::acceptLoop() {
    // Index 0 is the TLS listener, 1 the plain listener and 2 the stop eventfd.
    pollfd fds[3] = {{tlsListener_.get(), POLLIN, 0}, {plainListener_.get(), POLLIN, 0}, {stopFd_.get(), POLLIN, 0}};
    for (;;) {
        // -1 means no timeout. EINTR retries, and any other poll failure ends accepting.
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop takes priority over pending connections: once the eventfd is readable, nothing more
        // is accepted.
        if (fds[2].revents != 0) return;
        // Finished workers are joined only when poll returns, so finished threads stay in the list
        // until the next connection arrives.
        reapFinishedWorkers();
        if (fds[0].revents != 0) acceptFrom(tlsListener_.get(), true);
        if (fds[1].revents != 0) acceptFrom(plainListener_.get(), false);
    }
}

void SimServer::acceptFrom(int listener, bool tls) {
    UniqueFd socket(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.valid()) return;  // the client gave up already, or out of descriptors: try again later
    const int yes = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // The worker sets this flag and the accept thread reads it; the shared_ptr keeps it alive for
    // both.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        // The connection number is assigned here on the accept thread, starting at 1. The socket
        // moves into the lambda, which owns it from then on.
        std::thread thread([this, tls, finished, number = ++connectionsAccepted_, owned = std::move(socket)]() mutable {
            serve(std::move(owned), tls, number);
            // The release store pairs with the acquire load in reapFinishedWorkers.
            finished->store(true, std::memory_order_release);
        });
        workers_.push_back({std::move(thread), std::move(finished)});
    } catch (const std::system_error&) {
        // No thread to be had: the socket closes with the failed lambda.
    }
}

// Joins only workers whose flag is set, so join never blocks the accept thread on a connection
// that is still live.
void SimServer::reapFinishedWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load(std::memory_order_acquire)) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimServer::serve(UniqueFd socket, bool tls, std::uint64_t number) {
    // OpenSSL writes to the socket with write(), which raises SIGPIPE when the
    // client has gone. Blocked here, the signal only turns into EPIPE for this
    // thread, and the process's own signal handling stays untouched.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    // The plain port passes no TLS context. The stop eventfd and the idle limit go to the
    // connection so that its reads and writes can end.
    SimConnection connection(std::move(socket), tls ? tlsContext_.get() : nullptr, stopFd_.get(), idleLimit);
    // A failed handshake ends the thread before any request is read or recorded.
    if (!connection.handshake()) return;
    // Carries bytes received beyond one request over to the next request on the same connection.
    std::string received;
    while (serveOne(connection, received, tls, number)) {
    }
}

bool SimServer::serveOne(SimConnection& connection, std::string& received, bool tls, std::uint64_t number) {
    // The previous request may already have left a whole head in the buffer.
    std::size_t headSize = received.find(headEnd);
    while (headSize == std::string::npos) {
        // Checked before each read, so the buffer grows at most one readChunk past maxHeadBytes
        // before the request is refused.
        if (received.size() > maxHeadBytes) {
            return reply(connection, refusal(431, "request head over 64 KiB"), false, control_);
        }
        // The search resumes 3 bytes before the old end, so a terminator split across two reads is
        // still found. With 100 bytes buffered, the next search starts at 97.
        const std::size_t searchFrom = received.size() < headEnd.size() ? 0 : received.size() - headEnd.size() + 1;
        if (!connection.readSome(received, readChunk)) return false;
        headSize = received.find(headEnd, searchFrom);
    }
    // Also refuses a head whose terminator arrived in a single read but ends past 64 KiB.
    if (headSize + headEnd.size() > maxHeadBytes) {
        return reply(connection, refusal(431, "request head over 64 KiB"), false, control_);
    }
    // Parses the head without its blank line.
    auto parsed = parseRequestHead(std::string_view(received).substr(0, headSize));
    if (!parsed) return reply(connection, refusal(400, "malformed request head"), false, control_);
    SimRequest request = std::move(*parsed);
    request.tls = tls;
    request.connection = number;
    // The setting is read at each request, not once per connection.
    request.keepAlive = keepAlive_.load();
    const bool headOnly = request.method == "HEAD";

    const BodyLength length = bodyLength(request);
    // Refused requests are answered here, before anything is recorded.
    if (length.refusalStatus != 0) {
        return reply(connection, refusal(length.refusalStatus, "unusable request body length"), headOnly, control_);
    }
    // Removes the head and its blank line, leaving only body bytes and whatever followed them.
    received.erase(0, headSize + headEnd.size());
    // 100 Continue is sent only while the body is still incomplete.
    if (received.size() < length.bytes && startsWithNoCase(request.header("Expect"), "100-continue")) {
        if (!connection.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return false;
    }
    while (received.size() < length.bytes) {
        // Asks for no more than the body still owes. With 10 bytes declared and 3 buffered, the
        // read is capped at 7.
        if (!connection.readSome(received, std::min(readChunk, length.bytes - received.size()))) return false;
    }
    request.body = received.substr(0, length.bytes);
    // Bytes past the body stay in `received` for the next serveOne call.
    received.erase(0, length.bytes);  // the start of the next request, if the client sent one already

    // Stamped after the whole body has arrived, just before recording.
    request.receivedAt = std::chrono::steady_clock::now();
    // Recording happens before dispatch, so waitForRequests can return while the handler still
    // runs, and a request whose handler throws is still logged.
    record(request);
    const SimResponse response = dispatch(request);
    // A delay cut short by stop ends the connection without a reply.
    if (response.delayBeforeReply.count() > 0 && !control_.sleepFor(response.delayBeforeReply)) return false;
    if (control_.stopping()) return false;
    return reply(connection, response, headOnly, control_, request.keepAlive);
}

void SimServer::record(const SimRequest& request) {
    {
        std::lock_guard lock(requestsMutex_);
        requests_.push_back(request);
    }
    // Notified after the lock is released, so woken waiters do not block on the mutex straight
    // away.
    requestsChanged_.notify_all();
}

SimResponse SimServer::dispatch(const SimRequest& request) const {
    // The handler is copied under the lock and called outside it. setHandler therefore never waits
    // for a slow handler, and handlers on several workers run at once.
    Handler handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = handler_;
    }
    if (!handler) return simTextResponse(404, "no handler\n");
    try {
        return handler(request, control_);
    } catch (const std::exception& error) {
        // A handler exception becomes a 500 reply carrying its message, instead of escaping the
        // worker thread.
        return refusal(500, std::string("handler failed: ") + error.what());
    }
}

}  // namespace velmo
