// One HTTP(S) request, made the way the service's web page makes it: over a
// connection kept alive from the thread's previous requests to that host, as a
// browser keeps it, with the program's own header block and, when asked, the
// program's own cookie handling instead of the transport's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "text/text_ops.h"

namespace velmo {

class CookieJar;

enum class HttpMethod { get = 0, post = 1, head = 2 };
// Any number outside 0..2 means GET.
HttpMethod httpMethodFromNumber(int method);

struct HttpRequest {
    std::string url;
    HttpMethod method = HttpMethod::get;
    Text bodyText;
    // Supplied: the program manages cookies. The jar's text goes out as the
    // Cookie line and the reply's cookies are merged into it. Not supplied:
    // the process-wide cookie store of the transport handles them.
    CookieJar* cookies = nullptr;
    std::string extraHeaders;
    bool noRedirect = false;
    Bytes bodyBytes;  // wins over bodyText when not empty
    // The whole exchange's limit, connecting included; zero: the limits' total.
    std::chrono::milliseconds timeLimit{0};
    // The service holds a long poll open until it has news, so a long silence is no fault.
    bool longPoll = false;
    // Room the reply's body keeps after its last byte (a parser's padding), so reading it needs no copy.
    std::size_t spareCapacity = 0;
    // How long an exchange already under way may go on after a stop, so that the caller learns
    // whether the peer took a request it cannot take back (a text sent); zero: abandoned at once.
    std::chrono::milliseconds finishAfterStop{0};
};

// What any one request may take. A request that passes one ends as failed.
struct RequestLimits {
    std::chrono::milliseconds total{60000};
    // No byte received for this long: the peer is gone.
    std::chrono::milliseconds silence{15000};
    std::chrono::milliseconds longPollSilence{45000};
    // Far above any real reply (5,000 friends are a few MB).
    std::size_t maxReplyBytes = std::size_t{64} << 20;
};
void setRequestLimits(const RequestLimits& limits);
RequestLimits requestLimits();

// Why a request ended without a reply. The words a user reads for each are
// the caller's: this layer knows no language.
enum class RequestFailureKind {
    none,            // a reply came in, or the request was stopped
    cannotConnect,   // the host's name did not resolve, or the host refused the connection
    timedOut,        // a limit passed: the whole exchange's or the silence's
    badCertificate,  // the host's certificate is not trusted or names another host
    connectionLost,  // the connection ended before the reply was whole
    other,           // anything else: a reply over the size cap, a redirect refused, ...
};

struct RequestFailure {
    RequestFailureKind kind = RequestFailureKind::none;
    std::string host;  // as the request's URL names it, whichever address it was sent to
};

struct HttpReply {
    Bytes body;
    // Status line and header lines of the last reply, each ended by CRLF;
    // empty when the block would not fit the 5000-byte buffer of the original client.
    std::string rawHeaders;
    // The received-cookie list, or the merged jar text when cookies are managed.
    std::string receivedCookies;
    RequestFailure failure;
};

// Blocks until the whole reply is in. A stop abandons the transfer (at once, or
// once `finishAfterStop` has passed), closing its connection, and gives an empty reply, as does a passed limit or a request that cannot be
// made. Certificates are always checked (VELMO_CA_FILE adds trust), and a
// redirect from HTTPS never leads to plain HTTP; VELMO_CONNECT_TO redirects
// connections.
HttpReply HttpRequestEngine(const HttpRequest& request, std::stop_token stop = {});

// How many connections the process's requests have opened so far, for the benchmarks' figures.
std::uint64_t connectionsOpened();

}  // namespace velmo
