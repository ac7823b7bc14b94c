/*
 * Builds and reads Velmo's remark names: numbered zombie remarks made of a fixed prefix and a
 * padded number, and labels made of sex, province and name. It also has the checks other code uses
 * to tell which kind a remark already is.
 */
#include "screening/remark_names.h"

#include <string>
#include <string_view>

#include "core/contact_record.h"
#include "text/code_pages.h"

namespace velmo {

Text formatZombieNumber(int n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

Text zombieRemarkName(int n) {
    static const Text prefix = fromUtf8("A0000Tarsel检测僵尸");
    return prefix + formatZombieNumber(n);
}

int remarkPrefixState(const Text& remark) {
    static const Text male = fromUtf8("男-");
    static const Text female = fromUtf8("女-");
    static const Text unknown = fromUtf8("未知-");
    // Sizes count bytes of the code-page text, so any remark of 3 bytes or fewer gives state 0
    // before the sex labels are checked.
    if (remark.size() <= 3) return 0;
    if (remark.starts_with(male) || remark.starts_with(female) || remark.starts_with(unknown)) return -1;
    return 1;
}

Text sexRegionRemarkName(const ContactRecord& record) {
    // The name's real characters: "*" stands for an emoji only in the lists.
    const Text& name = record.nickNameWithEmoji.empty() ? record.nickName : record.nickNameWithEmoji;
    return record.sex + "-" + record.province + "-" + (record.remarkName.empty() ? name : record.remarkName);
}

bool isZombieRemark(const Text& remark) { return remark.find("A0000") != Text::npos; }

int zombieNumberOf(const Text& remark) {
    std::size_t digits = remark.size();
    while (digits > 0 && remark[digits - 1] >= '0' && remark[digits - 1] <= '9') --digits;
    // At most six trailing digits are read, which keeps the value within an int. "0012" goes
    // -1→0→0→1→12; a remark with no trailing digit gives an empty view and stays -1.
    const std::string_view number = std::string_view(remark).substr(digits, 6);
    int value = -1;
    for (const char digit : number) value = (value < 0 ? 0 : value * 10) + (digit - '0');
    return value;
}

}  // namespace velmo
