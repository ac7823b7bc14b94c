// The screening run: every ticked friend in list order gets its text; after
// the interval, a friend still judged a fan is unticked, so the
// ticked rows left are the zombies, who get their numbered remarks at the end,
// once the notices of every friend texted are in.
#pragma once

namespace velmo {

class AwaitedNotices;
class ZombiesToRemark;
struct ScreeningContext;

enum class RunStart {
    fresh,   // every ticked friend, results cleared first
    resume,  // a run broken off by the end of a session: ticked friends with a result are skipped
};

// The whole run, end-of-run remarks included. False when stopped first, or
// when the texts were emptied during the run (the status bar says so).
// `notices` holds the friends texted whose verdict is awaited: going on, those
// texted before the break; when stopped, those still waiting. `toRemark`: the zombies the
// notices found while sending, remarked between friends.
bool screeningRun(const ScreeningContext& context, RunStart start, AwaitedNotices& notices, ZombiesToRemark& toRemark);
// Holds while the run is paused. False when stopped first.
bool waitWhilePaused(const ScreeningContext& context);
void clearResultColumn(const ScreeningContext& context);

}  // namespace velmo
