#include "http/url.h"

#include <charconv>

#include "http/text_ops.h"

namespace velmo {

std::string urlHost(std::string_view url, bool keepPort) {
    std::string lower = toLowerAscii(url);
    if (lower.empty() || lower.back() != '/') lower += '/';
    std::string scheme = "https://";
    if (lower.compare(0, scheme.size(), scheme) != 0) {
        scheme = "http://";
        if (lower.find(scheme) == std::string::npos) lower.insert(0, scheme);
    }
    std::string host = textBetween(lower, scheme, "/");
    if (!keepPort) host = host.substr(0, host.find(':'));
    return host;
}

int urlPort(std::string_view url) {
    const std::string host = urlHost(url, true);
    const auto colon = host.rfind(':');
    if (colon != std::string::npos) {
        int port = 0;
        std::from_chars(host.data() + colon + 1, host.data() + host.size(), port);
        return port;
    }
    return startsWithNoCase(url, "https") ? 443 : 80;
}

std::string urlPath(std::string_view url) {
    const std::string host = urlHost(url, false);
    const auto hostAt = findNoCase(url, host);
    const auto slash = hostAt == std::string_view::npos ? std::string_view::npos : url.find('/', hostAt);
    return slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

}  // namespace velmo
