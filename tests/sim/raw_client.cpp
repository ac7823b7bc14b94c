/*
 * Implements the raw test client. It provides loopback TCP connections with 5 s timeouts, loops
 * that write or read until done, plain and TLS request/reply exchanges, and a splitter that cuts a
 * reply into status line, header lines, head and body. /proc-based counters of descriptors and
 * threads round it out. Each network helper works on a descriptor held by UniqueFd, and reads stop
 * at close, timeout or error, returning whatever arrived.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "sim/openssl_ptr.h"

namespace velmo::simtest {

// Throws when no socket can be created but returns an invalid UniqueFd when connect fails. The
// timeouts make send and recv fail after 5 s without progress, and TCP_NODELAY sends each piece at
// once, so plainExchange's pieces are not merged.
UniqueFd connectLoopback(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) throw std::runtime_error("socket failed");
    timeval timeout{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int yes = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
    return fd;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        // EINTR retries, a short write resends the remainder, and 0 or any other failure returns
        // false.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Allocates size bytes up front and shrinks to what actually arrived, stopping early on close,
// error or the receive timeout.
std::string readExactly(int fd, std::size_t size) {
    std::string data(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t result = ::recv(fd, data.data() + got, size - got, 0);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) break;
        got += static_cast<std::size_t>(result);
    }
    data.resize(got);
    return data;
}

// Reads 64 KiB chunks until recv returns 0 (peer closed) or fails, which includes the 5 s receive
// timeout; what arrived by then is returned.
std::string readToEnd(int fd) {
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t result = ::recv(fd, chunk, sizeof chunk, 0);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) break;
        data.append(chunk, static_cast<std::size_t>(result));
    }
    return data;
}

// A failed connect yields an empty string, the same as a server that sends nothing. Sending stops
// at the first failed piece, but whatever the server already sent is still read.
std::string plainExchange(std::uint16_t port, const std::vector<std::string>& pieces) {
    const UniqueFd fd = connectLoopback(port);
    if (!fd.valid()) return {};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!sendAll(fd.get(), pieces[i])) break;
    }
    return readToEnd(fd.get());
}

std::string plainExchange(std::uint16_t port, std::string_view request) {
    return plainExchange(port, std::vector<std::string>{std::string(request)});
}

TlsOutcome tlsExchange(std::uint16_t port, const std::filesystem::path& caFile, const std::string& name,
                       std::string_view request) {
    TlsOutcome outcome;
    // SSL_VERIFY_PEER without a callback makes SSL_connect fail when the chain does not verify. A
    // context from SSL_CTX_new has no trust store of its own, so with an empty caFile nothing
    // verifies.
    SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1) {
        outcome.verifyError = "cannot load " + caFile.string();
        return outcome;
    }
    // ALPN wire format: each protocol name is preceded by its length, 2 for h2 and 8 for http/1.1.
    static const unsigned char protocols[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(context.get(), protocols, sizeof protocols);

    const UniqueFd fd = connectLoopback(port);
    SslPtr ssl(SSL_new(context.get()));
    SSL_set_fd(ssl.get(), fd.get());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    // A name that parses as an IP address is matched against the certificate's IP entries. Any
    // other name is sent as SNI and matched as a host name.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
        // SSL_set_tlsext_host_name() spelled out: the macro's C cast trips -Wold-style-cast.
        SSL_ctrl(ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(name.c_str()));
        SSL_set1_host(ssl.get(), name.c_str());
    }
    if (SSL_connect(ssl.get()) != 1) {
        // On a failed handshake, the verify result separates a rejected certificate from other
        // failures. The error queue is cleared so later OpenSSL calls on this thread see no stale
        // errors.
        const long result = SSL_get_verify_result(ssl.get());
        outcome.verifyError = result != X509_V_OK ? X509_verify_cert_error_string(result) : "handshake failed";
        ERR_clear_error();
        return outcome;
    }
    outcome.verified = SSL_get_verify_result(ssl.get()) == X509_V_OK;
    const unsigned char* alpn = nullptr;
    unsigned int alpnLength = 0;
    // alpnLength stays 0 when the server chose no protocol, which leaves alpn empty.
    SSL_get0_alpn_selected(ssl.get(), &alpn, &alpnLength);
    outcome.alpn.assign(reinterpret_cast<const char*>(alpn), alpnLength);

    if (SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) <= 0) {
        ERR_clear_error();
        return outcome;
    }
    char chunk[65536];
    for (;;) {
        std::size_t got = 0;
        if (SSL_read_ex(ssl.get(), chunk, sizeof chunk, &got) == 1) {
            outcome.reply.append(chunk, got);
            continue;
        }
        // The loop ends at the first failed read. Only a clean TLS shutdown gives
        // SSL_ERROR_ZERO_RETURN, so closeNotify separates it from a bare TCP close or a timeout.
        outcome.closeNotify = SSL_get_error(ssl.get(), 0) == SSL_ERROR_ZERO_RETURN;
        break;
    }
    ERR_clear_error();
    return outcome;
}

ReplyParts splitReply(std::string_view reply) {
    ReplyParts parts;
    const auto end = reply.find("\r\n\r\n");
    parts.complete = end != std::string_view::npos;
    // The head runs through the CRLF of the last header line, so "HTTP/1.1 200 OK\r\nA:
    // 1\r\n\r\nx" gives a head of two lines with their CRLFs and the body "x". Without a blank
    // line, the whole reply counts as head and body stays empty.
    const std::string_view head = reply.substr(0, parts.complete ? end + 2 : reply.size());
    parts.head = std::string(head);
    if (parts.complete) parts.body = std::string(reply.substr(end + 4));
    std::size_t position = 0;
    // Only lines ending in CRLF are collected, so an unterminated fragment at the end of an
    // incomplete reply is dropped; the line at position 0 is the status line.
    for (auto lineEnd = head.find("\r\n"); lineEnd != std::string_view::npos;
         position = lineEnd + 2, lineEnd = head.find("\r\n", position)) {
        const std::string line(head.substr(position, lineEnd - position));
        if (position == 0) {
            parts.statusLine = line;
        } else {
            parts.headerLines.push_back(line);
        }
    }
    return parts;
}

namespace {
std::size_t entriesIn(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}
}  // namespace

std::size_t openDescriptorCount() { return entriesIn("/proc/self/fd"); }
std::size_t threadCount() { return entriesIn("/proc/self/task"); }

// Polls every millisecond and gives up only after the deadline has passed with more than count
// threads still listed.
bool threadCountFallsTo(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (threadCount() > count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace velmo::simtest
