#include "http/url.h"

#include <algorithm>
#include <charconv>

#include "text/text_ops.h"

namespace velmo {
namespace {

struct UrlParts {
    std::string_view scheme;     // "" when the URL names none
    std::string_view authority;  // host and port
    std::string_view rest;       // path, query and fragment, as written
};

bool isSchemeName(std::string_view text) {
    constexpr std::string_view schemeCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    return !text.empty() && text.find_first_not_of(schemeCharacters) == std::string_view::npos;
}

// The scheme only counts before the first "/", "?" or "#": a "://" later on is
// part of the path or query, and a host may well be called "https".
UrlParts splitUrl(std::string_view url) {
    UrlParts parts;
    const auto schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos && isSchemeName(url.substr(0, schemeEnd))) {
        parts.scheme = url.substr(0, schemeEnd);
        url.remove_prefix(schemeEnd + 3);
    }
    const auto authorityEnd = std::min(url.find_first_of("/?#"), url.size());
    parts.authority = url.substr(0, authorityEnd);
    parts.rest = url.substr(authorityEnd);
    return parts;
}

}  // namespace

std::string urlHost(std::string_view url, bool keepPort) {
    const std::string_view authority = splitUrl(url).authority;
    return toLowerAscii(keepPort ? authority : authority.substr(0, authority.find(':')));
}

int urlPort(std::string_view url) {
    const UrlParts parts = splitUrl(url);
    const auto colon = parts.authority.rfind(':');
    if (colon != std::string_view::npos) {
        int port = 0;
        std::from_chars(parts.authority.data() + colon + 1, parts.authority.data() + parts.authority.size(), port);
        return port;
    }
    return toLowerAscii(parts.scheme) == "https" ? 443 : 80;
}

std::string urlPath(std::string_view url) {
    const std::string_view rest = splitUrl(url).rest;
    return rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
}

}  // namespace velmo
