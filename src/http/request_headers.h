// The request header block and user agent that every request carries, built
// the way the service's web page sends them.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

inline constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The agent named by a "User-Agent:" line of `extraHeaders`, else the default.
std::string userAgentFor(std::string_view extraHeaders);

// `extraHeaders` completed by Accept, Referer, Accept-Language, Content-Type
// (also on GET) and the cookie line, each only when the block lacks it; lines joined by CRLF.
std::string buildHeaderBlock(std::string_view extraHeaders, std::string_view url, std::string_view cookieText);

}  // namespace velmo
