// One HTTP(S) request, made the way the service's web page makes it: a fresh
// connection, the program's own header block and, when asked, the program's
// own cookie handling instead of the transport's.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "http/text_ops.h"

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
    std::string proxy;
    // The whole exchange's limit, connecting included; zero leaves only the
    // connection and silence limits, which a long poll needs.
    std::chrono::milliseconds timeLimit{0};
};

struct HttpReply {
    Bytes body;
    // Status line and header lines of the last reply, each ended by CRLF;
    // empty when the block would not fit the 5000-byte buffer of the original client.
    std::string rawHeaders;
    // The received-cookie list, or the merged jar text when cookies are managed.
    std::string receivedCookies;
};

// Blocks until the whole reply is in. A stop abandons the transfer at once and
// gives an empty reply, as does a passed time limit or a request that cannot be
// made. Certificates are always checked (VELMO_CA_FILE adds trust);
// VELMO_CONNECT_TO redirects connections.
HttpReply HttpRequestEngine(const HttpRequest& request, std::stop_token stop = {});

}  // namespace velmo
