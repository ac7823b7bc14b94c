// The text endpoints of the web protocol: requests that carry the session's
// cookie jar and come back as text in the program's code page.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "http/text_ops.h"

namespace velmo {

class CookieJar;

// A reply both ways: as text in the program's code page, and as the service's UTF-8 bytes for the JSON reader.
struct TextReply {
    Text text;
    std::string utf8;
};

class WebClient {
public:
    // `cookieFile` receives a masked copy of the jar after requests; `stop` abandons them.
    WebClient(CookieJar& jar, std::filesystem::path cookieFile, std::stop_token stop = {});

    // GET with the jar; the UTF-8 reply as GB18030 text.
    Text httpGetText(const std::string& url) const { return httpGetReply(url).text; }
    TextReply httpGetReply(const std::string& url) const { return get(url, false); }
    // GET of a long poll, which the service holds open until it has news.
    Text httpLongPollText(const std::string& url) const { return get(url, true).text; }
    // POST of `body` exactly as given, with the jar; the UTF-8 reply as GB18030 text.
    Text httpPostText(const std::string& url, const std::string& body) const { return httpPostReply(url, body).text; }
    TextReply httpPostReply(const std::string& url, const std::string& body) const;

    CookieJar& jar() const { return jar_; }
    const std::stop_token& stopToken() const { return stop_; }

private:
    TextReply get(const std::string& url, bool longPoll) const;

    CookieJar& jar_;
    std::filesystem::path cookieFile_;
    std::stop_token stop_;
};

}  // namespace velmo
