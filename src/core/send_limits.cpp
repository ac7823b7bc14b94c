/*
 * Reads the two auto-reply limits from the [auto_reply] section of the given INI file, and words
 * the daily cap notice. Each setting is a row that pairs its key with a pointer to its SendLimits
 * field and its default, so one loop reads both. A value that is not a plain count leaves the
 * default in place, and the first such value is worded as a problem.
 */
#include "core/send_limits.h"

#include <charconv>
#include <optional>

#include "core/ini_file.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

constexpr const char* kSection = "auto_reply";

// A whole number of at most six digits, blanks around it allowed.
std::optional<int> countIn(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Accepts one to six digits once spaces and tabs are trimmed: " 42 " gives 42, while "-5"
    // (parsed, then negative), "4x", "" and "1234567" give nothing.
    if (text.empty() || text.size() > 6 || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ReadSendLimits readSendLimits(const std::filesystem::path& iniFile) {
    ReadSendLimits read;
    // The defaults supply each fallback, and read.limits starts from them too, so a missing or bad
    // key keeps its default.
    const SendLimits defaults;
    const struct {
        const char* key;
        int SendLimits::* field;
        int fallback;
    } settings[] = {{"每日发送上限", &SendLimits::dailyCap, defaults.dailyCap},
                    {"冷却分钟", &SendLimits::coolDownMinutes, defaults.coolDownMinutes}};
    for (const auto& setting : settings) {
        const Text key = fromUtf8(setting.key);
        const std::string value = readIniValue(iniFile, kSection, key);
        // An empty value, which is what a missing key reads as, keeps the default without a
        // problem.
        if (value.empty()) continue;
        if (const std::optional<int> count = countIn(value)) {
            read.limits.*setting.field = *count;
        } else if (read.problem.empty()) {
            read.problem = fromUtf8("设置“") + key + fromUtf8("”的值“") + value + fromUtf8("”不是数字，已按默认值") +
                           std::to_string(setting.fallback) + fromUtf8("处理");
        }
    }
    return read;
}

// With a cap of 500 this gives "已达今日发送上限（500人），明天可继续".
Text dailyCapReachedText(int cap) {
    return fromUtf8("已达今日发送上限（") + std::to_string(cap) + fromUtf8("人），明天可继续");
}

}  // namespace velmo
