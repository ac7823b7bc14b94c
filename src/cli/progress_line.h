// The progress bar velmo-cli redraws in place on a terminal while a check
// runs: the bar, the count, the friend in hand and the time left.
#pragma once

#include <optional>
#include <string>

#include "text/text_ops.h"

namespace velmo {

// "[#######.............]  37/300  约3分20秒  正在发送 37/300：张三", UTF-8, cut to `columns` display cells
// (a Chinese character takes two); `doing` is what the run says it does now, in the program's code page.
std::string progressLine(int done, int total, std::optional<int> secondsLeft, const Text& doing, int columns);

}  // namespace velmo
