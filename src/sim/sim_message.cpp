/*
 * Parses request heads into SimRequest and writes response heads for the simulated HTTP server,
 * together with the percent decoding and header lookup its handlers use. parseRequestHead keeps
 * the raw request line and header block beside the split fields, then takes host from the first
 * Host header. header and queryValue read those fields afterwards. responseHead turns a
 * SimResponse into the status line and header lines that go before its body.
 */
#include "sim/sim_message.h"

#include "text/text_ops.h"

namespace velmo {
namespace {

std::string hostWithoutPort(std::string_view value) {
    // "[::1]:8080" keeps its brackets; anything else ends at the first ':'.
    if (value.starts_with('[')) {
        const auto bracket = value.find(']');
        // An unclosed bracket keeps the whole value; either way the result is lower-cased, so
        // "Example.COM:8080" gives "example.com" and "[::1]:8080" gives "[::1]".
        return toLowerAscii(value.substr(0, bracket == std::string_view::npos ? bracket : bracket + 1));
    }
    return toLowerAscii(value.substr(0, value.find(':')));
}

}  // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'; "%4" at the end and "%zz" are copied as
        // they are, while "a%20b" becomes "a b".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string SimRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Equal length plus a case-insensitive prefix match amounts to a whole-name match that
        // ignores case; the first such header wins.
        if (key.size() == name.size() && startsWithNoCase(key, name)) return value;
    }
    return {};
}

bool SimRequest::hasHeader(std::string_view name) const {
    for (const auto& entry : headers) {
        if (entry.first.size() == name.size() && startsWithNoCase(entry.first, name)) return true;
    }
    return false;
}

std::optional<std::string> SimRequest::queryValue(std::string_view name) const {
    for (const auto piece : splitText(query, "&")) {
        const auto equals = piece.find('=');
        // Names are compared after decoding, so "my%20key" matches "my key"; a piece without '='
        // yields an empty value, not nullopt.
        if (percentDecode(piece.substr(0, equals)) != name) continue;
        return equals == std::string_view::npos ? std::string() : percentDecode(piece.substr(equals + 1));
    }
    return std::nullopt;
}

SimResponse simTextResponse(int status, std::string body) {
    SimResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

std::string_view defaultReason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Unknown";
    }
}

std::string responseHead(const SimResponse& response, bool keepAlive) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    // A reason set on the response is used as given; otherwise the phrase from defaultReason,
    // which is "Unknown" for codes it lacks.
    head += response.reason.empty() ? defaultReason(response.status) : std::string_view(response.reason);
    head += "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // trailingBlanks count toward Content-Length though they are not in body; with
    // addContentLength false the line is left out entirely.
    if (response.addContentLength) head += "Content-Length: " + std::to_string(response.body.size() + response.trailingBlanks) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

std::optional<SimRequest> parseRequestHead(std::string_view head) {
    SimRequest request;
    // Without any CRLF the whole head is the request line and there are no headers.
    const auto lineEnd = head.find("\r\n");
    request.requestLine = std::string(head.substr(0, lineEnd));
    if (lineEnd != std::string_view::npos) request.headerBlock = std::string(head.substr(lineEnd + 2));

    const auto parts = splitText(request.requestLine, " ");
    // The request line must split into exactly three pieces, with a non-empty method and target
    // and a version starting with "HTTP/".
    if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || !parts[2].starts_with("HTTP/")) {
        return std::nullopt;
    }
    request.method = std::string(parts[0]);
    request.target = std::string(parts[1]);
    request.version = std::string(parts[2]);
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);

    if (!request.headerBlock.empty()) {
        for (const auto line : splitText(request.headerBlock, "\r\n")) {
            const auto colon = line.find(':');
            // A single header line without a colon, or with an empty name, rejects the whole head.
            if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
            request.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(trimBlanks(line.substr(colon + 1))));
        }
    }
    // With no Host header the host is empty.
    request.host = hostWithoutPort(request.header("Host"));
    return request;
}

}  // namespace velmo
