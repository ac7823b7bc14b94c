/*
 * Keeps cookies as one flat text of name=value items separated by semicolons. collectSetCookies
 * pulls the first name=value of each Set-Cookie header line out of a raw header block.
 * mergeCookies then folds that list into the stored jar, keeping the order in which names first
 * appeared. Attributes such as Path or Expires are dropped because only the text before the first
 * ';' of a header line is kept.
 */
#include "http/cookies.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "text/text_ops.h"

namespace velmo {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie";

void removeSpaces(std::string& text) { std::erase(text, ' '); }

}  // namespace

std::string cookieName(std::string_view item) {
    return std::string(trimSpaces(item.substr(0, item.find('='))));
}

std::string cookieValue(std::string_view item) {
    const auto eq = item.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
}

std::string collectSetCookies(std::string& rawHeaders) {
    for (auto at = findNoCase(rawHeaders, kSetCookie); at != std::string::npos;
         at = findNoCase(rawHeaders, kSetCookie, at + kSetCookie.size())) {
        // Normalising the case first lets the plain find and textBetween below match headers sent
        // as "set-cookie".
        rawHeaders.replace(at, kSetCookie.size(), kSetCookie);
    }
    std::string list;
    for (const auto line : splitText(rawHeaders, "\r\n")) {
        if (line.find(kSetCookie) == std::string_view::npos) continue;
        // A line with no ';' keeps everything after "Set-Cookie:"; otherwise only up to the first
        // ';', so "Set-Cookie: sid=7; Path=/" gives "sid=7".
        const std::string item = line.find(';') == std::string_view::npos
                                     ? std::string(trimSpaces(replaceAll(line, "Set-Cookie:", "")))
                                     : std::string(trimSpaces(textBetween(line, "Set-Cookie:", ";")));
        list.append(item).append("; ");
    }
    // Drops the "; " left after the last item.
    if (!list.empty()) list.resize(list.size() - 2);
    return list;
}

std::string mergeCookies(std::string& jar, std::string& received) {
    removeSpaces(jar);
    removeSpaces(received);
    // With nothing received the jar comes back as it is, so the empty and "deleted" filter below
    // does not run.
    if (received.empty()) return jar;

    std::vector<std::pair<std::string, std::string>> pairs;
    std::unordered_map<std::string, std::size_t> firstByName;
    for (const auto item : splitText(jar, ";")) {
        firstByName.try_emplace(cookieName(item), pairs.size());
        pairs.emplace_back(cookieName(item), cookieValue(item));
    }
    // Items appended here take part in later look-ups: a name received twice keeps its last value.
    for (const auto item : splitText(received, ";")) {
        const auto [known, added] = firstByName.try_emplace(cookieName(item), pairs.size());
        if (added) {
            pairs.emplace_back(known->first, cookieValue(item));
        } else {
            pairs[known->second].second = cookieValue(item);
        }
    }

    std::string merged;
    for (const auto& [name, value] : pairs) {
        // Skipping empty values and "deleted" is how a server's removal takes effect: jar
        // "a=1;b=2" with received "b=deleted" gives "a=1;".
        if (name.empty() || value.empty() || value == "deleted") continue;
        merged.append(name).append("=").append(value).append(";");
    }
    // The result is stored back into `jar` as well as returned.
    jar = replaceAll(merged, ";;", ";");
    return jar;
}

}  // namespace velmo
