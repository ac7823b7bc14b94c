// How much a run may send: a daily cap on friends texted (counted from the
// journal over every run of the day) and the cool-down after the service keeps
// refusing texts as too frequent even at the longest pause. Kept in
// zi_zeru_ve.ini under [auto_reply] as 每日发送上限 and 冷却分钟.
#pragma once

#include <filesystem>

#include "text/text_ops.h"

namespace velmo {

struct SendLimits {
    int dailyCap = 500;  // 0: none
    int coolDownMinutes = 30;
};

struct ReadSendLimits {
    SendLimits limits;
    Text problem;  // for the status bar: which value was not a number and what is used instead; "" when none
};

// Reads both values; a key the file lacks stands for its default.
ReadSendLimits readSendLimits(const std::filesystem::path& iniFile);

// "已达今日发送上限（N人），明天可继续".
Text dailyCapReachedText(int cap);

}  // namespace velmo
