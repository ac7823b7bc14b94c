#include "core/ini_file.h"

#include <optional>
#include <vector>

#include "text/text_files.h"
#include "text/text_ops.h"

namespace velmo {
namespace {

bool sameName(std::string_view a, std::string_view b) { return toLowerAscii(trimBlanks(a)) == toLowerAscii(trimBlanks(b)); }

std::vector<std::string> fileLines(const std::filesystem::path& file) {
    const Text content = readTextFile(file);
    const auto lines = splitLines(content);
    return {lines.begin(), lines.end()};
}

std::optional<std::string_view> sectionName(std::string_view line) {
    const auto trimmed = trimBlanks(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    return trimmed.substr(1, trimmed.size() - 2);
}

// Index of the key's line within [begin, end), or end.
std::size_t findKey(const std::vector<std::string>& lines, std::size_t begin, std::size_t end, std::string_view key) {
    for (std::size_t i = begin; i < end; ++i) {
        const auto eq = lines[i].find('=');
        if (eq != std::string::npos && sameName(std::string_view(lines[i]).substr(0, eq), key)) return i;
    }
    return end;
}

struct SectionRange {
    std::size_t begin;  // first line after the header
    std::size_t end;    // next header or end of file
};

std::optional<SectionRange> findSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end])) ++end;
        return SectionRange{i + 1, end};
    }
    return std::nullopt;
}

}  // namespace

std::string readIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key) {
    const auto lines = fileLines(file);
    const auto range = findSection(lines, section);
    if (!range) return {};
    const auto at = findKey(lines, range->begin, range->end, key);
    if (at == range->end) return {};
    // The whole rest of the line: a browser's User-Agent holds ";", which is no comment here.
    const std::string_view value = trimBlanks(std::string_view(lines[at]).substr(lines[at].find('=') + 1));
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return std::string(quoted ? value.substr(1, value.size() - 2) : value);
}

bool writeIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   std::string_view value) {
    auto lines = fileLines(file);
    // Quoted where reading would change it: blanks at either end, or quotes of its own around it.
    const bool quote = value != trimBlanks(value) || (value.size() >= 2 && value.front() == '"' && value.back() == '"');
    const std::string entry = std::string(key) + "=" + (quote ? "\"" + std::string(value) + "\"" : std::string(value));
    if (const auto range = findSection(lines, section)) {
        const auto at = findKey(lines, range->begin, range->end, key);
        if (at != range->end) {
            lines[at] = entry;
        } else {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(range->end), entry);
        }
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::string content;
    for (const auto& line : lines) content.append(line).append("\r\n");
    // Replaced whole, never rewritten in place: a kill mid-write must not leave an empty file.
    return !replaceTextFile(file, content);
}

}  // namespace velmo
