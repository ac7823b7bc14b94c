// The physical limit of a request: the same request made with plain libcurl
// over a fresh TLS connection each time, with one parsed trust store shared by
// all of them, as VELMO_CONNECT_TO and VELMO_CA_FILE direct.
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

RequestCost plainRequests(const PlainRequest& request, int count);

}  // namespace velmo::bench
