/*
 * Gives a non-blocking accepted socket, optionally under an OpenSSL session, calls that behave as
 * blocking. Each handshake, read or write retries until done, waiting through poll on the socket
 * together with the server's stop descriptor. A timeout after idleLimit_, a readable stop
 * descriptor or a hard error ends the call with false. If the TLS session cannot be set up, the
 * socket is dropped so every later call fails at once. finish() closes the write side and drains
 * the peer before releasing both.
 */
#include "sim/sim_connection.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace velmo {
namespace {

// How long finish() waits for the peer to close its side.
constexpr std::chrono::milliseconds lingerLimit{500};

bool interrupted() { return errno == EINTR; }
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

SimConnection::SimConnection(UniqueFd socket, SSL_CTX* tlsContext, int stopFd, std::chrono::milliseconds idleLimit)
    : socket_(std::move(socket)), stopFd_(stopFd), idleLimit_(idleLimit) {
    if (tlsContext == nullptr) return;
    ssl_.reset(SSL_new(tlsContext));
    if (ssl_ && SSL_set_fd(ssl_.get(), socket_.get()) != 1) ssl_.reset();
    if (!ssl_) {
        ERR_clear_error();
        socket_.reset();  // every later call fails: no plain-text fallback on a TLS port
    }
}

bool SimConnection::wait(Want want) {
    pollfd fds[2] = {{socket_.get(), static_cast<short>(want == Want::read ? POLLIN : POLLOUT), 0},
                     {stopFd_, POLLIN, 0}};
    for (;;) {
        // The idle limit is the poll timeout, so silence for that long returns false. An EINTR
        // restarts the full timeout.
        const int ready = ::poll(fds, 2, static_cast<int>(idleLimit_.count()));
        if (ready < 0 && interrupted()) continue;
        // Hang-ups and errors count as ready: the next call reports them.
        return ready > 0 && fds[1].revents == 0;
    }
}

bool SimConnection::waitForTls(int result) {
    // A TLS read can need a write and a write a read, so the wait follows OpenSSL's answer rather
    // than the call made. Other errors are cleared from the thread's queue so they do not leak
    // into later calls.
    switch (SSL_get_error(ssl_.get(), result)) {
        case SSL_ERROR_WANT_READ: return wait(Want::read);
        case SSL_ERROR_WANT_WRITE: return wait(Want::write);
        default: ERR_clear_error(); return false;
    }
}

bool SimConnection::handshake() {
    if (!socket_.valid()) return false;
    if (!ssl_) return true;
    for (;;) {
        const int result = SSL_accept(ssl_.get());
        if (result == 1) return true;
        if (!waitForTls(result)) return false;
    }
}

bool SimConnection::readSome(std::string& buffer, std::size_t limit) {
    if (!socket_.valid() || limit == 0) return false;
    const std::size_t oldSize = buffer.size();
    // The buffer grows by limit first so the read lands right after the old bytes. It is then cut
    // to what came. With 10 bytes held, limit 4096 and 300 received, it ends at 310; on failure it
    // returns to 10.
    buffer.resize(oldSize + limit);
    char* into = buffer.data() + oldSize;
    std::size_t got = 0;
    bool ok = false;
    for (;;) {
        if (ssl_) {
            const int result = SSL_read_ex(ssl_.get(), into, limit, &got);
            if (result == 1) { ok = true; break; }
            if (!waitForTls(result)) break;
        } else {
            const ssize_t result = ::recv(socket_.get(), into, limit, 0);
            if (result > 0) { got = static_cast<std::size_t>(result); ok = true; break; }
            // recv 0 is the peer's end of stream. Errors other than EINTR and EAGAIN end the read,
            // and EINTR retries without waiting.
            if (result == 0 || (!interrupted() && !wouldBlock())) break;
            if (wouldBlock() && !wait(Want::read)) break;
        }
    }
    buffer.resize(oldSize + (ok ? got : 0));
    return ok;
}

bool SimConnection::writeAll(std::string_view bytes) {
    if (!socket_.valid()) return false;
    while (!bytes.empty()) {
        std::size_t written = 0;
        if (ssl_) {
            const int result = SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written);
            if (result != 1) {
                if (!waitForTls(result)) return false;
                continue;
            }
        } else {
            // MSG_NOSIGNAL: a client that hung up must not raise SIGPIPE in the test process.
            const ssize_t result = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (result < 0) {
                if (interrupted()) continue;
                if (!wouldBlock() || !wait(Want::write)) return false;
                continue;
            }
            written = static_cast<std::size_t>(result);
        }
        // Drops only what was sent, so a partial send continues with the rest.
        bytes.remove_prefix(written);
    }
    return true;
}

void SimConnection::finish() {
    if (!socket_.valid()) return;
    // One attempt is enough: close_notify fits in the socket buffer, and we
    // do not wait for the client's own close_notify.
    if (ssl_ && SSL_shutdown(ssl_.get()) < 0) ERR_clear_error();
    ::shutdown(socket_.get(), SHUT_WR);
    // From here each quiet stretch while draining lasts at most 500 ms.
    idleLimit_ = lingerLimit;
    char scratch[4096];
    for (;;) {
        const ssize_t result = ::recv(socket_.get(), scratch, sizeof scratch, 0);
        // Discards the peer's bytes until it closes, an error occurs, the server stops or the
        // linger limit passes.
        if (result > 0 || (result < 0 && interrupted())) continue;
        if (result < 0 && wouldBlock() && wait(Want::read)) continue;
        break;
    }
    ssl_.reset();
    socket_.reset();
}

}  // namespace velmo
