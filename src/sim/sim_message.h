// What the simulated service receives and sends, kept byte-exact so tests can
// assert the client's request line and header lines as they went over the wire.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {

using SimHeaders = std::vector<std::pair<std::string, std::string>>;

struct SimRequest {
    bool tls = false;
    std::string method;
    std::string target;   // as in the request line
    std::string path;     // target before '?'
    std::string query;    // target after '?', without it
    std::string version;  // "HTTP/1.1"
    std::string host;     // Host header without port, lower-case
    std::string requestLine;  // without its CRLF
    // The header lines exactly as received, joined by CRLF, without the
    // request line and without the final blank line.
    std::string headerBlock;
    SimHeaders headers;  // in order; names as received, values trimmed of spaces and tabs
    std::string body;
    // The connection it came on: the server numbers them from 1 as it accepts them.
    std::uint64_t connection = 0;
    // Whether the server keeps that connection open after a whole reply.
    bool keepAlive = false;
    // When the server had the whole request, body included, and handed it on: tests time the client's pace by it.
    std::chrono::steady_clock::time_point receivedAt;

    // The first header of that name (any case), trimmed; "" when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // The first query parameter of that name, percent-decoded ('+' stays '+').
    std::optional<std::string> queryValue(std::string_view name) const;
};

enum class Fault {
    none,
    closeWithoutReply,  // read the request, then close without sending a byte
    dropMidBody,        // send the head and half the body, then close
    stallMidBody,       // send the head and half the body, then nothing until the client hangs up
    trickle,            // send the head, then `trickleBytes` of the body every `trickleEvery`
};

struct SimResponse {
    int status = 200;
    std::string reason;  // empty: the usual phrase for the status
    SimHeaders headers;  // written exactly in this order and case
    std::string body;
    // Blanks sent after the body and counted in its Content-Length, made as
    // they are sent, so a reply of any size costs no memory. Fault::none only.
    std::size_t trailingBlanks = 0;
    std::chrono::milliseconds delayBeforeReply{0};  // waited before writing anything; cut short by stop
    Fault fault = Fault::none;
    std::size_t trickleBytes = 1;
    std::chrono::milliseconds trickleEvery{0};  // cut short by stop
    bool addContentLength = true;
};

SimResponse simTextResponse(int status, std::string body);

// The value of a hex digit of either case; -1 for any other character.
int hexValue(char c);

// %XX escapes decoded; '+' stays '+'. Malformed escapes stay as they are: the
// simulator reports what it got.
std::string percentDecode(std::string_view text);

std::string_view defaultReason(int status);

// Status line, the handler's header lines, the Content-Length and Connection
// lines the server adds, and the blank line: each ended by CRLF, exactly as
// the server writes them before the body (also for HEAD). The Connection line
// says whether the server keeps the connection open for another request.
std::string responseHead(const SimResponse& response, bool keepAlive = false);

// Splits a request head (without the blank line that ends it) into a request
// without a body. nullopt when the request line is not "METHOD TARGET
// HTTP/x.y" or a header line has no name.
std::optional<SimRequest> parseRequestHead(std::string_view head);

}  // namespace velmo
