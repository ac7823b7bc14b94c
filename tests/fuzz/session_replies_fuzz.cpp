// The login road's and the sync loop's text replies: any bytes as the jslogin
// reply, a login poll, the redirect page and a sync check; then the replies
// the simulated service writes, with values from the input, must give those
// values back. The service's ids never hold "com", which the web host's
// pattern "https.+.com" would stretch to.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_check.h"
#include "session/login_replies.h"
#include "session/sync_loop.h"
#include "sim/sim_service_formats.h"

namespace velmo {
namespace {

using fuzz::check;

// True only for a non-empty run of ASCII digits, so an empty retcode or selector fails the
// sync-check test below as surely as a letter does.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Runs one arbitrary reply through every reader and checks only what must hold for any input: no
// quote is left inside a login id or a redirect URL, and a web host is either empty or starts with
// "https".
void checkAnyReply(std::string_view reply) {
    check(loginUuidOf(reply).find('"') == std::string::npos, "a login id keeps a quote");
    const PollAnswer answer = readPollAnswer(reply);
    check(answer.redirectUrl.find('"') == std::string::npos, "a redirect URL keeps a quote");
    check(answer.baseUrl.empty() || answer.baseUrl.starts_with("https"), "a web host does not start with https");
    // Called only so that the fuzzer drives the redirect-page reader over any bytes; its result is
    // not checked here.
    readRedirectPage(reply);
    // Only a reply that the reader accepts as a sync check is held to digit-only fields; a
    // rejected one passes.
    if (const auto syncCheck = readSyncCheck(reply)) {
        check(allDigits(syncCheck->retcode) && allDigits(syncCheck->selector), "a sync check reads a non-number");
    }
}

// Takes up to 40 input bytes and keeps only those found in `alphabet`; for example, `a"b` with the
// URL-safe set gives "ab". The fallback is used when nothing is left, so every id handed to the
// simulated service is non-empty.
std::string idFrom(FuzzedDataProvider& input, std::string_view alphabet, std::string_view fallback) {
    std::string id = input.ConsumeRandomLengthString(40);
    std::erase_if(id, [alphabet](char c) { return alphabet.find(c) == std::string_view::npos; });
    return id.empty() ? std::string(fallback) : id;
}

void checkServiceReplies(FuzzedDataProvider& input) {
    // The set holds no quote, '&', '/', '.' or space, so an id cannot hold a character that the
    // replies use to delimit their values.
    constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=@";
    constexpr std::string_view kDigits = "0123456789";
    const std::string uuid = idFrom(input, kUrlSafe, "gZ5Ab-x1Tw==");
    const std::string ticket = idFrom(input, kUrlSafe, "A8kFq2@qrticket_0");
    const SimLoginPageValues page{.skey = idFrom(input, kUrlSafe, "@crypt_3a5b_9f0c"),
                                  .sid = idFrom(input, kUrlSafe, "SidOf16Letters01"),
                                  .uin = idFrom(input, kDigits, "2000000001"),
                                  .passTicket = idFrom(input, "ABCDEFabcdef0123456789%+", "pass%2Bticket")};
    // Digits only, so a correctly read sync check also passes the `allDigits` test in
    // `checkAnyReply`.
    const std::string retcode = idFrom(input, kDigits, "0");
    const std::string selector = idFrom(input, kDigits, "2");

    // Each simulated reply below is fed to its reader, and the reader must return exactly the
    // values the reply was written from.
    check(loginUuidOf(simJsLoginReply(uuid)) == uuid, "the login id is not the quoted uuid");
    const LoginIdReply given = readLoginIdReply(simJsLoginReply(uuid));
    check(given.code == 200 && given.uuid == uuid, "jslogin's id is misread");
    // The ticket is reused here as arbitrary error text: an error reply must keep its code and
    // text and must yield no id.
    const LoginIdReply refusal = readLoginIdReply(simJsLoginError(400, ticket));
    check(refusal.code == 400 && refusal.uuid.empty() && refusal.error == ticket, "a jslogin error gives an id");

    // The host is fixed while the ticket and uuid vary, so `baseUrl` must come out as the scheme
    // and host alone, whatever the query holds.
    const std::string redirectUrl =
        "https://wx2.qq.com/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=" + ticket + "&uuid=" + uuid + "&scan=1";
    const PollAnswer confirmed = readPollAnswer(simLoginConfirmedReply(redirectUrl));
    check(confirmed.redirected && confirmed.redirectUrl == redirectUrl, "a confirmation's redirect URL is misread");
    check(confirmed.baseUrl == "https://wx2.qq.com", "a confirmation's web host is misread");
    // As the checks show, code 201 reads as scanned, 400 as expired, and 408 as neither confirmed
    // nor expired.
    check(readPollAnswer(simLoginCodeReply(201)).scanned, "a scan is not seen");
    check(!readPollAnswer(simLoginCodeReply(408)).redirected, "a waiting poll reads as confirmed");
    check(readPollAnswer(simLoginCodeReply(400)).expired && !readPollAnswer(simLoginCodeReply(408)).expired,
          "an expired code is misread");

    const SessionCredentials credentials = readRedirectPage(simLoginPageXml(page));
    check(credentials.complete() && credentials.sid == page.sid && credentials.uin == page.uin &&
              credentials.skey == page.skey && credentials.passTicket == page.passTicket,
          "the redirect page's credentials are misread");
    // Error code 1203 must give credentials that are incomplete and refused, keeping "1203" as
    // `ret` and the text as `message`; the good page above must not read as refused.
    check(!readRedirectPage(simLoginPageError(1203, "error")).complete(), "an error page reads as a session");
    const SessionCredentials refused = readRedirectPage(simLoginPageError(1203, "error"));
    check(refused.refused() && refused.ret == "1203" && refused.message == "error", "a refusal is misread");
    check(!credentials.refused(), "a session page reads as a refusal");

    const auto syncCheck = readSyncCheck(simSyncCheckReply(retcode, selector));
    check(syncCheck && syncCheck->retcode == retcode && syncCheck->selector == selector, "a sync check is misread");
}

}  // namespace
}  // namespace velmo

// Both passes read the same bytes from the start: first as a raw reply, then through the provider,
// which splits them into ids.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmo::checkAnyReply(velmo::fuzz::bytesOf(data, size));
    FuzzedDataProvider input(data, size);
    velmo::checkServiceReplies(input);
    return 0;
}
