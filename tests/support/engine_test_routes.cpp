/*
 * Answers each request by its path alone with a canned reply, so the engine tests can drive the
 * HTTP engine through cookies, redirects, oversized heads, slow replies and broken connections.
 * Query numbers are read strictly by numberParameter, and bad ones turn into a 400 naming the
 * parameter. Broken replies are normal responses with a fault set, which the simulated server
 * carries out when sending.
 */
#include "support/engine_test_routes.h"

#include <charconv>
#include <chrono>
#include <optional>

namespace velmo {
namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

// A whole non-negative number from the query, or nullopt.
std::optional<std::size_t> numberParameter(const SimRequest& request, std::string_view name) {
    const auto text = request.queryValue(name);
    if (!text || text->empty()) return std::nullopt;
    std::size_t value = 0;
    // from_chars takes no sign, no spaces and no value past size_t's range, and the end check
    // rejects trailing text: "12" gives 12, but "12x", "-1" and "+3" give nullopt.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

SimResponse badParameter(std::string_view what) { return simTextResponse(400, "bad parameter: " + std::string(what)); }

// Bytes 0, 1, ..., 255, 0, 1, ...: a client that drops or reorders a chunk
// shows it at a predictable place.
std::string bytePattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
    return bytes;
}

SimResponse echo(const SimRequest& request) {
    SimResponse response = simTextResponse(200, request.method + "\n" + request.body);
    response.headers.emplace_back("X-Echo", "1");
    return response;
}

SimResponse setCookies() {
    SimResponse response = simTextResponse(200, "ok");
    // The same header name in three letter cases, one value holding a second '=' and another a
    // space.
    response.headers = {
        {"Set-Cookie", "wxuin=1234567890; Domain=.qq.com; Path=/; Expires=Thu, 01-Jan-2037 00:00:00 GMT"},
        {"set-cookie", "webwx_data_ticket=gSdA8=xyz"},
        {"SET-COOKIE", "wxsid=abc 123; Path=/"},
    };
    return response;
}

SimResponse deleteCookie() {
    SimResponse response = simTextResponse(200, "ok");
    response.headers.emplace_back("Set-Cookie", "wxsid=deleted; Expires=Thu, 01-Jan-1970 00:00:00 GMT");
    return response;
}

SimResponse bigHeaders() {
    SimResponse response = simTextResponse(200, "big");
    response.headers.emplace_back("Set-Cookie", "big=1; Path=/");
    // 80 lines of about 80 bytes: a head of some 6,400 bytes.
    for (int i = 1; i <= 80; ++i) {
        response.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(64, 'f'));
    }
    return response;
}

// The head (status line and header lines with their CRLFs, without the
// blank line) comes out at exactly n bytes; an "X-Pad: ..." line makes up
// the difference.
SimResponse headersOfSize(const SimRequest& request) {
    const auto wanted = numberParameter(request, "n");
    // The 16 MiB cap bounds the pad string built below.
    if (!wanted || *wanted > 16 * mebibyte) return badParameter("n");
    SimResponse response = simTextResponse(200, "sized");
    response.headers.emplace_back("Set-Cookie", "sized=1");
    constexpr std::string_view blankLine = "\r\n";
    constexpr std::size_t padLineOverhead = std::string_view("X-Pad: \r\n").size();
    // responseHead ends with the blank line that closes the head, so it is taken off to count only
    // the status and header lines.
    const std::size_t unpadded = responseHead(response, request.keepAlive).size() - blankLine.size();
    // The pad value needs at least one byte. For example, with a 60-byte unpadded head and a
    // 9-byte pad overhead, n must be at least 70, and n = 100 gives 31 'p's, since 60 + 9 + 31 =
    // 100.
    if (*wanted < unpadded + padLineOverhead + 1) {
        return simTextResponse(400, "n must be at least " + std::to_string(unpadded + padLineOverhead + 1));
    }
    response.headers.emplace_back("X-Pad", std::string(*wanted - unpadded - padLineOverhead, 'p'));
    return response;
}

SimResponse redirect(const SimRequest& request) {
    const auto to = request.queryValue("to");
    if (!to || to->empty()) return badParameter("to");
    // With no code parameter the redirect is a 302. A code that is present but not a whole number
    // gives nullopt and so a 400.
    const auto code = request.queryValue("code") ? numberParameter(request, "code") : std::optional<std::size_t>(302);
    if (!code || *code < 300 || *code > 399) return badParameter("code");
    SimResponse response = simTextResponse(static_cast<int>(*code), "");
    response.headers = {{"Location", *to}, {"Set-Cookie", "hop=1"}};
    return response;
}

SimResponse redirectWithoutLocation() {
    SimResponse response = simTextResponse(301, "<html>moved</html>");
    response.headers.emplace_back("Set-Cookie", "moved=1");
    return response;
}

SimResponse slow(const SimRequest& request, const SimControl& control) {
    const auto ms = numberParameter(request, "ms");
    if (!ms) return badParameter("ms");
    // Cut short at stop; the server then sends nothing anyway.
    control.sleepFor(std::chrono::milliseconds(*ms));
    return simTextResponse(200, "slow");
}

SimResponse bigBody(const SimRequest& request) {
    const auto mb = numberParameter(request, "mb");
    if (!mb || *mb > 512) return badParameter("mb");
    // With mb capped at 512, the size is at most 512 MiB, and the pattern lets a client check each
    // byte's position.
    return simTextResponse(200, bytePattern(*mb * mebibyte));
}

SimResponse withFault(Fault fault, std::string body) {
    SimResponse response = simTextResponse(200, std::move(body));
    response.fault = fault;
    return response;
}

}  // namespace

SimResponse engineTestRoute(const SimRequest& request, const SimControl& control) {
    const std::string_view path = request.path;
    if (path == "/echo") return echo(request);
    if (path == "/set-cookies") return setCookies();
    if (path == "/delete-cookie") return deleteCookie();
    if (path == "/big-headers") return bigHeaders();
    if (path == "/headers-of-size") return headersOfSize(request);
    if (path == "/redirect") return redirect(request);
    if (path == "/redirect-no-location") return redirectWithoutLocation();
    if (path == "/slow") return slow(request, control);
    // The explicit length keeps the embedded NUL; built from the literal alone, the string would
    // stop at "abc".
    if (path == "/zero-byte") return simTextResponse(200, std::string("abc\0def", 7));
    if (path == "/big-body") return bigBody(request);
    if (path == "/drop") return withFault(Fault::closeWithoutReply, "never sent");
    if (path == "/drop-mid-body") return withFault(Fault::dropMidBody, bytePattern(100000));
    if (path == "/stall-mid-body") return withFault(Fault::stallMidBody, bytePattern(100000));
    if (path == "/binary") return simTextResponse(200, bytePattern(256));
    // "ab", two bytes that are never UTF-8, " cd ", then 中文 in UTF-8.
    if (path == "/bad-utf8") return simTextResponse(200, "ab\xff\xfe cd \xe4\xb8\xad\xe6\x96\x87");
    // Any path not listed, on any host, gets a 404.
    return simTextResponse(404, "not found");
}

}  // namespace velmo
