// The URL routines on any text, and on URLs put together from a scheme, a host,
// an optional port and any path: each routine must give back the part it was
// built from.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_check.h"
#include "text/text_ops.h"
#include "http/url.h"

namespace velmo {
namespace {

using fuzz::check;

// For any text: the host is lower-case and holds no '/' or ':', the host with its port starts with
// that host, and the path starts with '/'. `urlPort` is called only to exercise it; its value is
// not checked.
void checkAnyText(std::string_view text) {
    const std::string host = urlHost(text);
    check(host == toLowerAscii(host), "a host keeps capitals");
    check(host.find_first_of("/:") == std::string::npos, "a host without its port holds '/' or ':'");
    check(urlHost(text, true).starts_with(host), "the host with its port does not start with the host");
    urlPort(text);
    check(urlPath(text).starts_with('/'), "a path does not start with '/'");
}

// The host is filtered to ASCII letters, digits, '.' and '-', so nothing in it could be read as a
// port or a path. If the filter leaves nothing, a fixed host is used.
void checkBuiltUrl(FuzzedDataProvider& input) {
    // Mixed-case schemes check that the scheme is matched without regard to case; the default port
    // follows it, 443 for https and 80 for http.
    static constexpr const char* kSchemes[] = {"https://", "http://", "HTTPS://", "Http://"};
    const std::string scheme = kSchemes[input.ConsumeIntegralInRange(0, 3)];
    std::string host = input.ConsumeRandomLengthString(64);
    std::erase_if(host, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-'; });
    if (host.empty()) host = "wx.qq.com";
    const bool withPort = input.ConsumeBool();
    const int port = input.ConsumeIntegralInRange(1, 65535);
    // The path is '/' plus all remaining bytes, so it may hold '?', '#', ':' or '@'; `urlPath`
    // must return it unchanged.
    const std::string path = "/" + input.ConsumeRemainingBytesAsString();
    const std::string authority = withPort ? host + ":" + std::to_string(port) : host;

    // Host, host-with-port and port must come out the same whether or not a path follows the
    // authority.
    for (const std::string& url : {scheme + authority + path, scheme + authority}) {
        check(urlHost(url) == toLowerAscii(host), "urlHost is not the host");
        check(urlHost(url, true) == toLowerAscii(authority), "urlHost with its port is not the host and port");
        const int defaultPort = startsWithNoCase(scheme, "https") ? 443 : 80;
        check(urlPort(url) == (withPort ? port : defaultPort), "urlPort is not the port");
    }
    check(urlPath(scheme + authority + path) == path, "urlPath is not the path");
    check(urlPath(scheme + authority) == "/", "urlPath of a URL without a path is not \"/\"");
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmo::checkAnyText(velmo::fuzz::bytesOf(data, size));
    FuzzedDataProvider input(data, size);
    velmo::checkBuiltUrl(input);
    return 0;
}
