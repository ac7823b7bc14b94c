// Regular expressions over texts in the program's code page. Bytes are matched
// as Latin-1, so a multi-byte character is never split oddly, and matching runs
// in linear time without recursion, however long the reply. "." does not match
// a line break.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace velmo {

class TextPattern {
public:
    explicit TextPattern(std::string_view pattern);
    TextPattern(TextPattern&&) noexcept;
    ~TextPattern();

    // The first (leftmost, greedy) match, or "".
    std::string firstMatch(std::string_view text) const;
    // Every non-overlapping match, left to right.
    std::vector<std::string> allMatches(std::string_view text) const;
    // Replaces every non-overlapping match, left to right, in one pass; `replacement` is taken literally.
    void replaceMatches(std::string& text, std::string_view replacement) const;
    // The same, each match replaced by what `replace` makes of it.
    void replaceMatches(std::string& text, const std::function<std::string(std::string_view match)>& replace) const;

private:
    // Calls `take` with every non-empty, non-overlapping match, left to right.
    void forEachMatch(std::string_view text, const std::function<void(std::string_view match)>& take) const;

    std::unique_ptr<re2::RE2> regex_;
};

}  // namespace velmo
