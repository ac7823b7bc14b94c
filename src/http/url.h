// Splitting a URL into the host, port and path that a connection needs.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// The host in lower case; with `keepPort` also ":" and the port when the URL names one.
std::string urlHost(std::string_view url, bool keepPort = false);
// The explicit port, else 443 for "https" and 80 for everything else.
int urlPort(std::string_view url);
// The object path with its query, in the URL's own case: from the first "/" after the host, with a "/"
// put in front when the query follows the host directly; "/" when there is neither.
std::string urlPath(std::string_view url);

}  // namespace velmo
