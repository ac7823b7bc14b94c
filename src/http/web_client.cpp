#include "http/web_client.h"

#include <algorithm>

#include "http/code_pages.h"
#include "http/cookie_jar.h"
#include "http/request_engine.h"

namespace velmo {
namespace {

// Each byte of the reply that begins no character becomes U+FFFD, the way the
// platform's converter reads it: a stray byte must not cost the rest of the text.
TextReply textReply(HttpReply&& reply) {
    TextReply result{.utf8 = std::move(reply.body)};
    result.utf8.resize(std::min(result.utf8.find('\0'), result.utf8.size()));  // text ends at the first zero byte
    result.text = utf8ToGbk(result.utf8);
    return result;
}

}  // namespace

WebClient::WebClient(CookieJar& jar, std::filesystem::path cookieFile, std::stop_token stop)
    : jar_(jar), cookieFile_(std::move(cookieFile)), stop_(std::move(stop)) {}

TextReply WebClient::get(const std::string& url, bool longPoll) const {
    TextReply result = textReply(
        HttpRequestEngine({.url = url, .method = HttpMethod::get, .cookies = &jar_, .longPoll = longPoll}, stop_));
    if (result.text.size() > 10) jar_.saveMaskedCopy(cookieFile_);
    return result;
}

TextReply WebClient::httpPostReply(const std::string& url, const std::string& body) const {
    TextReply result =
        textReply(HttpRequestEngine({.url = url, .method = HttpMethod::post, .bodyText = body, .cookies = &jar_}, stop_));
    jar_.saveMaskedCopy(cookieFile_);
    return result;
}

}  // namespace velmo
