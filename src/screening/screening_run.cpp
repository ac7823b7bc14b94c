#include "screening/screening_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/main_view.h"
#include "core/wait.h"
#include "http/code_pages.h"
#include "screening/remark_operations.h"
#include "screening/result_marks.h"
#include "screening/run_progress.h"
#include "screening/run_status.h"
#include "screening/screening_context.h"
#include "screening/text_sender.h"

namespace velmo {
namespace {

constexpr int kPausePollMilliseconds = 500;
constexpr int kSyncPollMilliseconds = 100;
constexpr int kLateNoticeLimitMilliseconds = 30000;

// Sends the friend its text, waits the interval, and unticks it unless a notice marked it meanwhile.
// `roundAtLastSend` becomes the sync loop's round when the text had gone out.
bool serveFriend(const ScreeningContext& context, const SendJob& job, int interval, std::int64_t& roundAtLastSend) {
    const auto record = context.state.contacts().friendAt(static_cast<std::size_t>(job.rowNumber - 1));
    const FriendKey key = record ? FriendKey::of(*record, static_cast<std::size_t>(job.rowNumber)) : FriendKey{};
    context.state.runJournal().friendSent(key);
    context.state.setCurrentSendJob(job);
    if (!sendToFriend(context)) return false;
    roundAtLastSend = context.state.session().syncCounter;
    if (!waitWithEvents(interval, context.stop)) return false;
    // A session that ended meanwhile may have lost this friend's notice: the friend stays unjudged.
    if (context.stopped()) return false;
    const int row = job.rowNumber - 1;
    if (context.state.friendRows().cell(row, ProgramState::kResultColumn) == resultMarks().fan) {
        context.state.friendRows().setTicked(row, false);
        context.state.runJournal().friendJudged(key, FriendOutcome::fan, ZombieType::unknown);
    }
    return !context.stopped();
}

// Friends the service refused as "sending too often" get their text again,
// after the failure countdown, until none is refused.
bool resendRateLimited(const ScreeningContext& context, const std::vector<SendJob>& served, int interval,
                       std::int64_t& roundAtLastSend) {
    for (auto refused = context.state.takeRateLimited(); !refused.empty(); refused = context.state.takeRateLimited()) {
        if (!failureCountdownHoldingTheRun(context, FailureKind::tooFrequent)) return false;
        for (const SendJob& job : served) {
            if (std::find(refused.begin(), refused.end(), job.userName) == refused.end()) continue;
            if (!serveFriend(context, job, interval, roundAtLastSend)) return false;
        }
    }
    return true;
}

// A notice reaches Velmo only with the sync round after it came, seconds after
// the interval of the last friends: waits (at most 30 s) until a whole round
// that began after the last send has been taken in. False when stopped first.
bool awaitSyncRoundAfter(const ScreeningContext& context, std::int64_t roundAtLastSend) {
    static const Text waiting = fromUtf8("正在等待通知…");
    context.view.setStatusText(1, waiting);
    for (int waited = 0; waited < kLateNoticeLimitMilliseconds; waited += kSyncPollMilliseconds) {
        if (context.state.session().syncRoundsRead > roundAtLastSend) break;
        if (!waitWithEvents(kSyncPollMilliseconds, context.stop)) return false;
    }
    return !context.stopped();
}

// The friends whose notices came after their interval are zombies all the same: their rows stay ticked.
void tickLateZombies(const ScreeningContext& context, const std::vector<SendJob>& served) {
    ListTable& rows = context.state.friendRows();
    for (const SendJob& job : served) {
        if (rows.cell(job.rowNumber - 1, ProgramState::kResultColumn) == resultMarks().zombie) {
            rows.setTicked(job.rowNumber - 1, true);
        }
    }
}

// Tells the journal a fresh run starts: the account, the settings, and every friend, ticked or left out.
void journalRunStart(const ScreeningContext& context) {
    const SessionState session = context.state.session();
    const ScreeningOptions options = context.state.screeningOptions();
    const std::vector<ContactRecord> friends = context.state.contacts().friends();
    const std::vector<bool> ticks = context.state.friendRows().ticks();
    std::vector<JournaledFriend> entries;
    entries.reserve(friends.size());
    for (std::size_t i = 0; i < friends.size(); ++i) {
        const bool ticked = i < ticks.size() && ticks[i];
        entries.push_back({FriendKey::of(friends[i]), ticked ? FriendOutcome::pending : FriendOutcome::leftOut, {}});
    }
    context.state.runJournal().runStarted({.account = {session.selfNickName, session.uin},
                                           .intervalMilliseconds = leadingNumber(options.sendInterval),
                                           .texts = context.state.massMessageLines(),
                                           .remarkWhileSending = options.remarkWhileSending},
                                          std::move(entries));
}

}  // namespace

bool waitWhilePaused(const ScreeningContext& context) {
    while (context.state.screeningPaused()) {
        if (!waitWithEvents(kPausePollMilliseconds, context.stop)) return false;
    }
    return !context.stopped();
}

void clearResultColumn(const ScreeningContext& context) {
    context.state.friendRows().fillColumn(ProgramState::kResultColumn, {});
}

bool screeningRun(const ScreeningContext& context, RunStart start) {
    const int interval = leadingNumber(context.state.screeningOptions().sendInterval);
    ListTable& rows = context.state.friendRows();
    // Going on, the friends judged before the break keep their results and get no second text.
    const bool resuming = start == RunStart::resume;
    if (!resuming) {
        clearResultColumn(context);
        journalRunStart(context);
    }
    context.state.takeRateLimited();  // notices from before this run name no text of it
    context.state.resetTooFrequent();
    const auto judged = [&rows](int row) { return !rows.cell(row, ProgramState::kResultColumn).empty(); };
    int judgedTicked = 0;  // zombies found before the break; their fans are unticked
    int judgedAll = 0;
    for (int row = 0; resuming && row < rows.rowCount(); ++row) {
        if (!judged(row)) continue;
        ++judgedAll;
        if (rows.ticked(row)) ++judgedTicked;
    }
    RunProgress progress(context.view, rows.tickedCount() - judgedTicked);
    const std::size_t count = context.state.contacts().friendCount();
    std::vector<SendJob> served;
    std::int64_t roundAtLastSend = 0;
    int sequence = 1 + judgedAll;  // the texts go on in turn from where the run broke off
    for (std::size_t i = 0; i < count; ++i) {
        const auto pauseStart = std::chrono::steady_clock::now();
        if (!waitWhilePaused(context)) return false;
        progress.leaveOut(std::chrono::steady_clock::now() - pauseStart);
        const int row = static_cast<int>(i);
        if (!rows.ticked(row) || (resuming && judged(row))) continue;
        const auto record = context.state.contacts().friendAt(i);
        if (!record) break;  // the list was read anew meanwhile
        context.view.setStatusText(1, sendingText(progress.done() + 1, progress.total(), record->nickName));
        context.view.showFriendRow(row);
        served.push_back({.rowNumber = row + 1, .userName = record->userName, .sequence = sequence++});
        if (!serveFriend(context, served.back(), interval, roundAtLastSend) ||
            !resendRateLimited(context, served, interval, roundAtLastSend)) {
            return false;
        }
        progress.friendDone();
    }
    // Late notices may say "too often" too; the texts sent again bring late notices of their own.
    for (std::int64_t awaited = -1; !served.empty() && awaited != roundAtLastSend;) {
        awaited = roundAtLastSend;
        if (!awaitSyncRoundAfter(context, awaited) || !resendRateLimited(context, served, interval, roundAtLastSend)) {
            return false;
        }
    }
    tickLateZombies(context, served);
    progress.finish();
    if (!remarkZombiesAfterRun(context)) return false;
    context.view.setStatusText(1, runSummaryText(context.state));
    return true;
}

}  // namespace velmo
