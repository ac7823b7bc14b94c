#include "session/login_replies.h"

#include "core/reply_values.h"
#include "http/text_ops.h"
#include "http/text_patterns.h"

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

}  // namespace

std::string loginUuidOf(std::string_view jsloginReply) { return firstQuotedValue(jsloginReply); }

PollAnswer readPollAnswer(std::string_view reply) {
    static const TextPattern webHost("https.+.com");
    PollAnswer answer;
    answer.scanned = reply.find("201") != std::string_view::npos;
    answer.redirected = reply.find("redirect_uri") != std::string_view::npos;
    if (answer.redirected) {
        answer.redirectUrl = firstQuotedValue(reply);
        answer.baseUrl = webHost.firstMatch(answer.redirectUrl);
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
    };
}

}  // namespace velmo
