// The request header block and user agent that every request carries, built
// the way the service's web page sends them.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// A current desktop browser's: the service is wary of old ones.
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

// The agent every request names unless its own header block names another; set once at start-up.
void setDefaultUserAgent(std::string_view agent);
std::string defaultUserAgent();

// The agent named by a "User-Agent:" line of `extraHeaders`, else the default.
std::string userAgentFor(std::string_view extraHeaders);

// `extraHeaders` completed by Accept, Referer, Accept-Language, Content-Type
// (also on GET) and the cookie line, each only when the block lacks it; lines joined by CRLF.
std::string buildHeaderBlock(std::string_view extraHeaders, std::string_view url, std::string_view cookieText);

}  // namespace velmo
