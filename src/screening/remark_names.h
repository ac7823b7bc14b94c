// The remark names Velmo gives: numbered zombie remarks that sort to the top
// of the phone's contact list, and labels made of sex and region.
#pragma once

#include "text/text_ops.h"

namespace velmo {

struct ContactRecord;

// n in decimal, at least four digits: 1 gives "0001", 12345 stays "12345".
Text formatZombieNumber(int n);
// "A0000Tarsel检测僵尸" followed by the number.
Text zombieRemarkName(int n);
// The number at the end of a zombie remark; -1 when it has none.
int zombieNumberOf(const Text& remark);
// -1 when the remark already begins with a sex label ("男-", "女-", "未知-");
// 0 when it is empty or at most 3 bytes long; 1 otherwise.
int remarkPrefixState(const Text& remark);
// Sex, "-", province, "-", then the remark name, or the nickname when there is none.
Text sexRegionRemarkName(const ContactRecord& record);
// Whether a remark name is one of Velmo's zombie remarks ("A0000" anywhere in it).
bool isZombieRemark(const Text& remark);

}  // namespace velmo
