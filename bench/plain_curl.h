// The physical limit of a request: the same request made with plain libcurl,
// over a fresh TLS connection each time or over one connection kept open, with
// one parsed trust store shared by all of them, as VELMO_CONNECT_TO and
// VELMO_CA_FILE direct.
#pragma once

#include <string>

namespace velmo::bench {

struct PlainRequest {
    std::string url;
    std::string body;  // POST when not empty, else GET
    std::string cookies;
};

// Per request, on the calling thread.
struct RequestCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

enum class PlainConnection { fresh, kept };

RequestCost plainRequests(const PlainRequest& request, int count, PlainConnection connection = PlainConnection::fresh);

}  // namespace velmo::bench
