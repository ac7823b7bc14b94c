/*
 * Wraps RE2 so a pattern reads texts byte by byte, with its whole match held as the first group.
 * Each match is reported as a view into the searched text, and the callback-based replacement
 * rebuilds the text from the spans between those views.
 */
#include "text/text_patterns.h"

#include <re2/re2.h>

namespace velmo {
namespace {

RE2::Options byteOptions() {
    RE2::Options options;
    // Latin-1 makes every byte one character, so GB18030 texts are matched byte for byte without
    // any UTF-8 check.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    return options;
}

}  // namespace

TextPattern::TextPattern(std::string_view pattern)
    : regex_(std::make_unique<re2::RE2>("(" + std::string(pattern) + ")", byteOptions())) {}

TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern::~TextPattern() = default;

std::string TextPattern::firstMatch(std::string_view text) const {
    re2::StringPiece match;
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *regex_, &match) ? std::string(match)
                                                                                        : std::string();
}

std::vector<std::string> TextPattern::allMatches(std::string_view text) const {
    std::vector<std::string> matches;
    forEachMatch(text, [&](std::string_view match) { matches.emplace_back(match); });
    return matches;
}

void TextPattern::forEachMatch(std::string_view text, const std::function<void(std::string_view match)>& take) const {
    re2::StringPiece rest(text.data(), text.size());
    re2::StringPiece match;
    while (RE2::FindAndConsume(&rest, *regex_, &match)) {
        // FindAndConsume consumes nothing on an empty match, so one byte is skipped to avoid
        // looping forever; empty matches are never passed on.
        if (match.empty()) {  // an empty match must still move on
            if (rest.empty()) break;
            rest.remove_prefix(1);
            continue;
        }
        take(std::string_view(match.data(), match.size()));
    }
}

void TextPattern::replaceMatches(std::string& text, std::string_view replacement) const {
    std::string rewrite;  // RE2 reads "\\" as its escape
    // Doubling each backslash keeps the replacement literal, so "\1" is inserted as written.
    for (const char c : replacement) rewrite += c == '\\' ? std::string("\\\\") : std::string(1, c);
    RE2::GlobalReplace(&text, *regex_, rewrite);
}

void TextPattern::replaceMatches(std::string& text,
                                 const std::function<std::string(std::string_view match)>& replace) const {
    std::string replaced;
    std::size_t copied = 0;
    forEachMatch(text, [&](std::string_view match) {
        // The match views point into `text`, so their offset is found by subtracting its start.
        const auto at = static_cast<std::size_t>(match.data() - text.data());
        replaced.append(text, copied, at - copied);
        replaced += replace(match);
        copied = at + match.size();
    });
    if (copied == 0) return;  // nothing matched
    replaced.append(text, copied);
    text = std::move(replaced);
}

}  // namespace velmo
