#include "session/login_replies.h"

#include <charconv>

#include "core/reply_values.h"
#include "text/text_ops.h"
#include "text/text_patterns.h"
#include "http/url.h"

namespace velmo {
namespace {

std::string firstQuotedValue(std::string_view reply) {
    static const TextPattern quoted("\".+\"");
    return removeQuotes(quoted.firstMatch(reply));
}

// The value of an element of the redirect page, whose "</" were removed:
// "wxsid>VALUEwxsid>" gives VALUE. Empty when the element is missing.
std::string elementValue(std::string_view page, std::string_view tagEnd) {
    const auto pieces = splitText(page, tagEnd);
    return pieces.size() >= 2 ? std::string(pieces[1]) : std::string();
}

// The number after `name` and "=" (blanks allowed around it); 0 when there is none.
int assignedNumber(std::string_view reply, std::string_view name) {
    const auto at = reply.find(name);
    if (at == std::string_view::npos) return 0;
    std::string_view rest = trimSpaces(reply.substr(at + name.size()));
    if (!rest.starts_with('=')) return 0;
    rest = trimSpaces(rest.substr(1));
    int value = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return value;
}

// The quoted text after `name` and "=", up to the next quote.
std::string assignedText(std::string_view reply, std::string_view name) {
    const auto at = reply.find(name);
    if (at == std::string_view::npos) return {};
    const auto open = reply.find('"', at);
    const auto close = open == std::string_view::npos ? open : reply.find('"', open + 1);
    return close == std::string_view::npos ? std::string() : std::string(reply.substr(open + 1, close - open - 1));
}

}  // namespace

std::string loginUuidOf(std::string_view jsloginReply) { return firstQuotedValue(jsloginReply); }

LoginIdReply readLoginIdReply(std::string_view jsloginReply) {
    LoginIdReply reply{.code = assignedNumber(jsloginReply, "QRLogin.code")};
    if (reply.code == 200) {
        reply.uuid = loginUuidOf(jsloginReply);
    } else {
        reply.error = assignedText(jsloginReply, "QRLogin.error");
    }
    return reply;
}

PollAnswer readPollAnswer(std::string_view reply) {
    PollAnswer answer;
    answer.scanned = reply.find("201") != std::string_view::npos;
    answer.redirected = reply.find("redirect_uri") != std::string_view::npos;
    answer.expired = !answer.redirected && assignedNumber(reply, "window.code") == 400;
    if (answer.redirected) {
        answer.redirectUrl = firstQuotedValue(reply);
        // The URL's own host: a pattern over the whole URL would run on into a ticket holding "com".
        const std::string host = startsWithNoCase(answer.redirectUrl, "https://") ? urlHost(answer.redirectUrl) : "";
        if (!host.empty()) answer.baseUrl = "https://" + host;
    }
    return answer;
}

SessionCredentials readRedirectPage(std::string_view page) {
    const std::string flat = replaceAll(page, "</", "");
    return {
        .sid = splitText(flat, "wxsid>").size() == 3 ? elementValue(flat, "wxsid>") : std::string(),
        .uin = elementValue(flat, "wxuin>"),
        .skey = elementValue(flat, "skey>"),
        .passTicket = elementValue(flat, "pass_ticket>"),
        .ret = std::string(trimSpaces(elementValue(flat, "ret>"))),
        .message = elementValue(flat, "message>"),
    };
}

}  // namespace velmo
