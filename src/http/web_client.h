// The text endpoints of the web protocol: requests that carry the session's
// cookie jar and come back as text in the program's code page. A client is
// used by one thread: each thread makes its own.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "http/request_engine.h"
#include "http/transport_settings.h"
#include "text/text_ops.h"

namespace velmo {

class CookieJar;

class WebClient {
public:
    // `cookieFile` receives a masked copy of the jar after requests; `transport` carries them; `stop` abandons them.
    WebClient(CookieJar& jar, std::filesystem::path cookieFile, TransportSettings transport, std::stop_token stop = {});

    // GET with the jar; the UTF-8 reply as GB18030 text.
    Text httpGetText(const std::string& url) const { return replyText(get(url, false)); }
    // The reply as the service sent it, up to its first zero byte: UTF-8 for the JSON
    // reader, with room for the parser's padding after it.
    std::string httpGetUtf8(const std::string& url) const { return get(url, false); }
    // GET of a long poll, which the service holds open until it has news.
    Text httpLongPollText(const std::string& url) const { return replyText(get(url, true)); }
    // POST of `body` exactly as given, with the jar; the UTF-8 reply as GB18030 text.
    Text httpPostText(const std::string& url, const std::string& body) const {
        return replyText(httpPostUtf8(url, body));
    }
    std::string httpPostUtf8(const std::string& url, const std::string& body) const;

    // A UTF-8 reply as GB18030 text: each byte that begins no character becomes
    // U+FFFD, the way the platform's converter reads it, so a stray byte does not
    // cost the rest of the text.
    static Text replyText(std::string_view utf8);
    // Whether that text would be shorter than `length`, without converting a long reply.
    static bool replyTextShorterThan(std::string_view utf8, std::size_t length);

    // Why the client's latest request got no reply; kind none when it got one.
    const RequestFailure& lastFailure() const { return lastFailure_; }

    CookieJar& jar() const { return jar_; }
    const TransportSettings& transport() const { return transport_; }
    const std::stop_token& stopToken() const { return stop_; }

private:
    std::string get(const std::string& url, bool longPoll) const;

    CookieJar& jar_;
    std::filesystem::path cookieFile_;
    TransportSettings transport_;
    std::stop_token stop_;
    // The replies are texts, so the failure behind an empty one is kept here.
    mutable RequestFailure lastFailure_;
};

}  // namespace velmo
