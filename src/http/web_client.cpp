/*
 * Each request goes through HttpRequestEngine with the jar, the transport and the stop token. It
 * asks for the JSON padding as spare capacity, so the body can be parsed in place. replyUtf8 moves
 * the request's failure into lastFailure_ and cuts the body at its first zero byte. A masked copy
 * of the jar is then saved.
 */
#include "http/web_client.h"

#include <algorithm>

#include "text/code_pages.h"
#include "http/cookie_jar.h"
#include "http/request_engine.h"
#include "text/json_tokens.h"

namespace velmo {
namespace {

// A text ends at its first zero byte.
std::string replyUtf8(HttpReply&& reply, RequestFailure& failure) {
    failure = std::move(reply.failure);
    std::string utf8 = std::move(reply.body);
    // When there is no zero byte, find returns npos and min keeps the whole body.
    utf8.resize(std::min(utf8.find('\0'), utf8.size()));
    return utf8;
}

}  // namespace

WebClient::WebClient(CookieJar& jar, std::filesystem::path cookieFile, TransportSettings transport,
                     std::stop_token stop)
    : jar_(jar), cookieFile_(std::move(cookieFile)), transport_(std::move(transport)), stop_(std::move(stop)) {}

Text WebClient::replyText(std::string_view utf8) { return utf8ToGbk(utf8); }

bool WebClient::replyTextShorterThan(std::string_view utf8, std::size_t length) {
    // Every character takes at least two thirds of its UTF-8 bytes in GB18030.
    if (utf8.size() * 2 >= length * 3) return false;
    return replyText(utf8).size() < length;
}

std::string WebClient::get(const std::string& url, bool longPoll) const {
    std::string utf8 = replyUtf8(
        HttpRequestEngine({.url = url,
                           .method = HttpMethod::get,
                           .cookies = &jar_,
                           .longPoll = longPoll,
                           .spareCapacity = kJsonPadding},
                          transport_, stop_),
        lastFailure_);
    // A GET saves the jar only when its reply has 11 or more characters; a POST always saves it.
    if (!replyTextShorterThan(utf8, 11)) jar_.saveMaskedCopy(cookieFile_);
    return utf8;
}

std::string WebClient::httpPostUtf8(const std::string& url, const std::string& body) const {
    std::string utf8 = replyUtf8(
        HttpRequestEngine(
            {.url = url, .method = HttpMethod::post, .bodyText = body, .cookies = &jar_, .spareCapacity = kJsonPadding},
            transport_, stop_),
        lastFailure_);
    jar_.saveMaskedCopy(cookieFile_);
    return utf8;
}

}  // namespace velmo
