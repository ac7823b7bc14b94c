/*
 * Keeps one process-wide user agent behind a mutex and builds each request's header block.
 * userAgentFor takes the agent from the caller's own headers when they name one, else the stored
 * default. buildHeaderBlock adds the standard lines the block lacks, then the cookie line.
 */
#include "http/request_headers.h"

#include <mutex>

#include "text/text_ops.h"

namespace velmo {
namespace {

std::mutex agentMutex;
std::string agentInUse(kDefaultUserAgent);

}  // namespace

void setDefaultUserAgent(std::string_view agent) {
    std::lock_guard lock(agentMutex);
    agentInUse = agent;
}

std::string defaultUserAgent() {
    std::lock_guard lock(agentMutex);
    return agentInUse;
}

std::string userAgentFor(std::string_view extraHeaders) {
    if (findNoCase(extraHeaders, "User-Agent:") == std::string_view::npos) return defaultUserAgent();
    // A CRLF is appended so that a User-Agent line at the very end of the block still has an end
    // marker.
    const std::string agent(trimSpaces(textBetween(std::string(extraHeaders) + "\r\n", "User-Agent:", "\r\n")));
    if (!agent.empty()) return agent;
    const auto colon = extraHeaders.find(':');
    return std::string(trimSpaces(extraHeaders.substr(colon + 1)));
}

std::string buildHeaderBlock(std::string_view extraHeaders, std::string_view url, std::string_view cookieText) {
    std::string block(extraHeaders);
    // This is a plain substring search over the block as it grows.
    const auto lacks = [&block](std::string_view name) { return block.find(name) == std::string::npos; };
    if (block.empty()) {
        block = "Accept: */*";
    } else if (lacks("Accept:")) {
        block += "\r\nAccept: */*";
    }
    if (lacks("Referer:")) block.append("\r\nReferer: ").append(url);
    if (lacks("Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (lacks("Content-Type:")) block += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (!cookieText.empty()) {
        // Cookie text that already carries "Cookie:" becomes its own line; otherwise the header
        // name is supplied.
        block.append(cookieText.find("Cookie:") == std::string_view::npos ? "\r\nCookie: " : "\r\n").append(cookieText);
    }
    return block;
}

}  // namespace velmo
