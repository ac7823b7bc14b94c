// A deliberately dumb client for the simulated service's tests: plain
// sockets and raw OpenSSL, so what the server sends is seen byte for byte,
// with nothing in between that would fix or hide a fault.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/unique_fd.h"

namespace velmo::simtest {

// A blocking TCP connection to 127.0.0.1:port whose reads give up after 5 s.
UniqueFd connectLoopback(std::uint16_t port);
// False when the server closed its side first.
bool sendAll(int fd, std::string_view bytes);
// Everything that arrives until the server closes (or 5 s of silence).
std::string readToEnd(int fd);
// Exactly `size` bytes, or fewer when the stream ends first.
std::string readExactly(int fd, std::size_t size);

// Sends the pieces one by one with a pause between them, so they reach the
// server as separate segments, then reads the whole reply.
std::string plainExchange(std::uint16_t port, const std::vector<std::string>& pieces);
std::string plainExchange(std::uint16_t port, std::string_view request);

struct TlsOutcome {
    bool verified = false;         // handshake done and the certificate accepted for the name
    std::string verifyError;       // why not, when not
    std::string alpn;              // the protocol the server chose
    std::string reply;             // everything received until the end of the stream
    bool closeNotify = false;      // the stream ended with a TLS close_notify
};

// Verifies the server against `caFile` (none when empty) for `name`, a host
// name or an IP address, offering ALPN "h2" and "http/1.1" as libcurl does.
// Sends `request` only when verified.
TlsOutcome tlsExchange(std::uint16_t port, const std::filesystem::path& caFile, const std::string& name,
                       std::string_view request);

struct ReplyParts {
    std::string statusLine;
    std::vector<std::string> headerLines;
    std::string head;  // status line and header lines with their CRLFs, without the blank line
    std::string body;
    bool complete = false;  // a blank line ended the head
};
ReplyParts splitReply(std::string_view reply);

// Entries of /proc/self/fd and /proc/self/task: leaks show up as a difference.
std::size_t openDescriptorCount();
std::size_t threadCount();
// A joined thread leaves /proc/self/task a moment after join() returns, later
// still on a busy machine: true once at most `count` threads are left, false
// when more remain after `limit`.
bool threadCountFallsTo(std::size_t count, std::chrono::milliseconds limit);

}  // namespace velmo::simtest
