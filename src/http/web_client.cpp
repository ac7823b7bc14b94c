#include "http/web_client.h"

#include "http/code_pages.h"
#include "http/cookie_jar.h"
#include "http/request_engine.h"

namespace velmo {

WebClient::WebClient(CookieJar& jar, std::filesystem::path cookieFile, std::stop_token stop)
    : jar_(jar), cookieFile_(std::move(cookieFile)), stop_(std::move(stop)) {}

TextReply WebClient::httpGetReply(const std::string& url) const {
    const HttpReply reply = HttpRequestEngine({.url = url, .method = HttpMethod::get, .cookies = &jar_}, stop_);
    TextReply result{.utf8 = textFromBytes(reply.body)};
    result.text = textFromBytes(convertEncoding(result.utf8, "UTF-8", "GB18030"));
    // A reply the strict conversion cannot make sense of gets the platform's lenient one.
    if (result.text.size() < 10) result.text = utf8ToGbk(result.utf8);
    if (result.text.size() > 10) jar_.saveMaskedCopy(cookieFile_);
    return result;
}

TextReply WebClient::httpPostReply(const std::string& url, const std::string& body) const {
    const HttpReply reply =
        HttpRequestEngine({.url = url, .method = HttpMethod::post, .bodyText = body, .cookies = &jar_}, stop_);
    TextReply result{.utf8 = textFromBytes(reply.body)};
    result.text = textFromBytes(convertEncoding(result.utf8, "UTF-8", "GB18030"));
    jar_.saveMaskedCopy(cookieFile_);
    return result;
}

}  // namespace velmo
