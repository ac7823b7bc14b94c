// Cookie handling on hostile headers and jars. Well-formed Set-Cookie lines,
// in any letter case, come back as their name=value items; the merged jar has
// no spaces and no empty or "deleted" cookie, keeps a received name's last
// value, and its masked copy holds no value. When the jar held each name once,
// the same cookies arriving again change nothing (with a name twice, a
// deletion takes only the first, as the merge rules say).
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <set>

#include "fuzz/fuzz_check.h"
#include "http/cookie_jar.h"
#include "http/cookies.h"
#include "text/text_ops.h"

namespace velmo {
namespace {

using fuzz::check;

std::string keepOnly(std::string text, std::string_view alphabet) {
    std::erase_if(text, [alphabet](char c) { return alphabet.find(c) == std::string_view::npos; });
    return text;
}

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
constexpr std::string_view kValueAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_%.@+/=";

bool namesAreDistinct(std::string jarText) {
    std::erase(jarText, ' ');
    std::set<std::string> names;
    for (const auto item : splitText(jarText, ";")) {
        if (!names.insert(cookieName(item)).second) return false;
    }
    return true;
}

void checkMergedJar(CookieJar& jar, const std::string& received, bool namesWereDistinct) {
    const std::string merged = jar.text();
    check(merged.find(' ') == std::string::npos, "the jar keeps a space");
    std::string expectedMask;
    for (const auto item : splitText(merged, ";")) {
        if (item.empty()) continue;
        const std::string value = cookieValue(item);
        check(!cookieName(item).empty() && !value.empty() && value != "deleted",
              "the jar keeps an empty or deleted cookie");
        expectedMask += cookieName(item) + "=***;";
    }
    check(maskCookieValues(merged) == expectedMask, "the masked copy shows a value");
    if (namesWereDistinct) check(jar.merge(received) == merged, "merging the same cookies again changes the jar");
}

// Set-Cookie lines the way the service writes them, names and values from the input.
void checkWellFormedReply(FuzzedDataProvider& input) {
    static constexpr const char* kHeaderNames[] = {"Set-Cookie", "set-cookie", "SET-COOKIE"};
    std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    std::string expected;
    std::map<std::string, std::string> lastValues;
    while (input.remaining_bytes() > 0) {
        const std::string name = keepOnly(input.ConsumeRandomLengthString(24), kNameAlphabet);
        const std::string value = keepOnly(input.ConsumeRandomLengthString(48), kValueAlphabet);
        if (name.empty()) continue;
        headers += std::string(kHeaderNames[input.ConsumeIntegralInRange(0, 2)]) + ": " + name + "=" + value +
                   "; Domain=.qq.com; Path=/; Expires=Fri, 05-May-2017 07:53:36 GMT\r\n";
        expected += (expected.empty() ? "" : "; ") + name + "=" + value;
        lastValues[name] = value;
    }
    headers += "\r\n";
    const std::string received = collectSetCookies(headers);
    check(received == expected, "a Set-Cookie line is not read as its name=value");
    CookieJar jar;
    jar.merge(received);
    const std::string merged = ";" + jar.text();
    for (const auto& [name, value] : lastValues) {
        if (value.empty() || value == "deleted") continue;
        check(merged.find(";" + name + "=" + value + ";") != std::string::npos, "the jar lost a received cookie");
    }
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmo;
    FuzzedDataProvider input(data, size);
    std::string headers = input.ConsumeRandomLengthString();
    const std::string received = collectSetCookies(headers);
    const std::string jarText = input.ConsumeRandomLengthString();
    CookieJar jar;
    jar.replace(jarText);
    jar.merge(received);
    // Without received cookies the merge leaves the jar as it was, spaces aside.
    if (!received.empty()) checkMergedJar(jar, received, namesAreDistinct(jarText));
    checkWellFormedReply(input);
    return 0;
}
