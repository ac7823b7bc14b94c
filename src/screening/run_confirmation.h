// What a user is told before a run starts: how many friends it reaches, that
// every one of them (real friends too) gets the text, how long it will take at
// the interval set, and that the service limits fast sending.
#pragma once

#include "text/text_ops.h"

namespace velmo {

// "约1小时5分" or "约3分20秒" for a number of seconds.
Text durationText(long long seconds);
// The question before a screening run of `friends` friends at `intervalMs` between them.
// `timeScale`: the factor on every wait (VELMO_TIME_SCALE), so the estimate is the time the run takes.
// `remarks`: the zombies found will get numbered remarks, which replace their own.
Text screeningRunQuestion(int friends, int intervalMs, double timeScale = 1.0, bool remarks = true);
// What the question adds when the day's cap stops the run before its end: "" when it does not.
Text dailyCapNote(int friends, int leftToday, int cap);
// The question before remarking the ticked friends by sex and region.
Text remarkAllQuestion(int friends);

}  // namespace velmo
