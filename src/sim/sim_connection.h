// One accepted connection of the simulated service, plain or TLS. The socket
// is non-blocking and every wait also watches the server's stop descriptor,
// so a stop ends any read, write or handshake at once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "sim/openssl_ptr.h"
#include "sim/unique_fd.h"

namespace velmo {

class SimConnection {
public:
    // `tlsContext` null: plain HTTP. `stopFd` becomes readable when the server stops.
    SimConnection(UniqueFd socket, SSL_CTX* tlsContext, int stopFd, std::chrono::milliseconds idleLimit);
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;
    ~SimConnection() = default;

    // The TLS handshake; true at once for plain HTTP.
    bool handshake();
    // Appends what arrives, at most `limit` bytes. False on end of stream,
    // error, stop, or when nothing came within the idle limit.
    bool readSome(std::string& buffer, std::size_t limit);
    bool writeAll(std::string_view bytes);
    // Ends the stream the orderly way (TLS close_notify, then FIN) and lets
    // the peer's last bytes arrive, so the kernel does not answer them with a
    // reset that could destroy our reply before the client read it.
    void finish();

private:
    enum class Want { read, write };
    bool wait(Want want);
    // Handles a failed TLS call: waits when OpenSSL asks to, false otherwise.
    bool waitForTls(int result);

    UniqueFd socket_;
    SslPtr ssl_;
    int stopFd_;
    std::chrono::milliseconds idleLimit_;
};

}  // namespace velmo
