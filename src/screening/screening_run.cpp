#include "screening/screening_run.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/main_view.h"
#include "core/send_limits.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "screening/awaited_notices.h"
#include "screening/compared_friends.h"
#include "screening/daily_cap.h"
#include "screening/remark_operations.h"
#include "screening/result_marks.h"
#include "screening/run_progress.h"
#include "screening/run_status.h"
#include "screening/screening_context.h"
#include "screening/text_sender.h"
#include "screening/zombie_notices.h"
#include "screening/zombies_to_remark.h"

namespace velmo {
namespace {

constexpr int kPausePollMilliseconds = 500;

// Sends the friend its text and waits the interval; a friend whose row still reads "粉丝" then is unticked,
// and waits among `notices` for its verdict. A notice that came meanwhile has marked it already.
bool serveFriend(const ScreeningContext& context, const SendJob& job, int interval, AwaitedNotices& notices,
                 ZombiesToRemark& toRemark) {
    const auto record = context.state.contacts().friendAt(static_cast<std::size_t>(job.rowNumber - 1));
    const FriendKey key = record ? FriendKey::of(*record, static_cast<std::size_t>(job.rowNumber)) : FriendKey{};
    RunJournalPort& journal = context.state.runJournal();
    journal.friendSent(key);
    context.state.setCurrentSendJob(job);
    const bool taken = sendToFriend(context);
    // The service took the text: from here on the friend is not texted again, only waited for.
    const int row = job.rowNumber - 1;
    if (taken) {
        journal.friendAwaited(key);
        notices.add(key, row, context.state.session().syncCounter);
    }
    if (!taken || context.stopped()) return false;
    if (!waitFor(interval, context.stop) || !giveQueuedRemarks(context, toRemark)) return false;
    // A session that ended meanwhile may have lost this friend's notice: the friend stays unjudged.
    if (context.stopped()) return false;
    if (context.state.friendRows().cell(row, ProgramState::kResultColumn) == resultMarks().fan) {
        context.state.friendRows().setTicked(row, false);
    }
    notices.settle(context);
    return !context.stopped();
}

// Friends the service refused as "sending too often" get their text again,
// after the failure countdown, until none is refused.
bool resendRateLimited(const ScreeningContext& context, const std::vector<SendJob>& served, int interval,
                       AwaitedNotices& notices, ZombiesToRemark& toRemark) {
    for (auto refused = context.state.takeRateLimited(); !refused.empty(); refused = context.state.takeRateLimited()) {
        if (!failureCountdownHoldingTheRun(context, FailureKind::tooFrequent)) return false;
        for (const SendJob& job : served) {
            if (std::find(refused.begin(), refused.end(), job.userName) == refused.end()) continue;
            if (!serveFriend(context, job, interval, notices, toRemark)) return false;
        }
    }
    return true;
}

// The friends whose notices came after their interval are zombies all the same: their rows stay ticked.
void tickLateZombies(const ScreeningContext& context) {
    ListTable& rows = context.state.friendRows();
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.cell(row, ProgramState::kResultColumn) == resultMarks().zombie) rows.setTicked(row, true);
    }
}

// An earlier run of the session listed friends this one found to be friends again: they leave the zombie list.
void unlistFriendsAgain(const ScreeningContext& context) {
    ProgramState& state = context.state;
    state.zombieList().keepOnly([&state](const Text& userName) {
        for (const std::size_t position : state.contacts().positionsOf(userName)) {
            if (state.friendRows().cell(static_cast<int>(position), ProgramState::kResultColumn) != resultMarks().fan) return true;
        }
        return false;
    });
    context.view.setCaption(Caption::标签_僵尸粉数量, state.zombieList().countCaption());
}

// The day's texts are out: the run stops as "停止" does, once the verdicts of the friends texted are in,
// and the next "开始" (tomorrow) offers to go on.
bool stopAtTheCap(const ScreeningContext& context, int cap, AwaitedNotices& notices) {
    if (!notices.awaitAll(context)) return false;
    tickLateZombies(context);
    context.state.runJournal().runEnded(RunEnd::stopped);
    const Text reached = dailyCapReachedText(cap);
    context.view.setStatusText(StatusPart::message, reached);
    context.view.notifyDesktop(reached, false);
    return false;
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
        entries.push_back({.key = FriendKey::of(friends[i]),
                           .outcome = ticked ? FriendOutcome::pending : FriendOutcome::leftOut,
                           .city = friends[i].city});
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
        if (!waitFor(kPausePollMilliseconds, context.stop)) return false;
    }
    return !context.stopped();
}

void clearResultColumn(const ScreeningContext& context) {
    context.state.friendRows().fillColumn(ProgramState::kResultColumn, {});
}

bool screeningRun(const ScreeningContext& context, RunStart start, AwaitedNotices& notices, ZombiesToRemark& toRemark) {
    const int interval = leadingNumber(context.state.screeningOptions().sendInterval);
    ListTable& rows = context.state.friendRows();
    // Going on, the friends judged before the break keep their results and get no second text.
    const bool resuming = start == RunStart::resume;
    if (!resuming) {
        clearResultColumn(context);
        journalRunStart(context);
    }
    context.state.evidence().clear();  // a resumed run's earlier notices come back from the journal at its end
    context.state.takeRateLimited();  // notices from before this run name no text of it
    toRemark.takeAll();
    context.state.resetTooFrequent();
    const auto judged = [&rows](int row) { return !rows.cell(row, ProgramState::kResultColumn).empty(); };
    int judgedTicked = 0;  // zombies found before the break; their fans are unticked
    int judgedAll = 0;
    for (int row = 0; resuming && row < rows.rowCount(); ++row) {
        if (!judged(row)) continue;
        ++judgedAll;
        if (rows.ticked(row)) ++judgedTicked;
    }
    const SessionState session = context.state.session();
    DailyCap cap(context.state.runJournal(), {session.selfNickName, session.uin},
                 context.state.screeningOptions().limits.dailyCap);
    RunProgress progress(context.view, rows.tickedCount() - judgedTicked);
    const std::size_t count = context.state.contacts().friendCount();
    std::vector<SendJob> served;
    int sequence = 1 + judgedAll;  // the texts go on in turn from where the run broke off
    for (std::size_t i = 0; i < count; ++i) {
        const auto pauseStart = std::chrono::steady_clock::now();
        if (!waitWhilePaused(context)) return false;
        progress.leaveOut(std::chrono::steady_clock::now() - pauseStart);
        const int row = static_cast<int>(i);
        if (!rows.ticked(row) || (resuming && judged(row))) continue;
        const auto record = context.state.contacts().friendAt(i);
        if (!record) break;  // the list was read anew meanwhile
        if (cap.leftToday() <= 0) return stopAtTheCap(context, cap.cap(), notices);
        context.view.setStatusText(StatusPart::message, sendingText(progress.done() + 1, progress.total(), record->nickName));
        context.view.showFriendRow(row);
        served.push_back({.rowNumber = row + 1, .userName = record->userName, .sequence = sequence++});
        const bool ok = serveFriend(context, served.back(), interval, notices, toRemark);
        cap.counted();
        if (!ok || !resendRateLimited(context, served, interval, notices, toRemark)) return false;
        progress.friendDone();
    }
    // Every friend's notices are in before the remarks; late ones may say "too often", and the texts sent
    // again bring notices of their own.
    do {
        if (!notices.awaitAll(context) || !resendRateLimited(context, served, interval, notices, toRemark)) return false;
    } while (!notices.empty());
    tickLateZombies(context);
    unlistFriendsAgain(context);
    toRemark.takeAll();  // the end of the run remarks every zombie
    progress.finish();
    if (context.state.screeningOptions().giveZombieRemarks && !remarkZombiesAfterRun(context)) return false;
    RunJournalPort& journal = context.state.runJournal();
    journal.runEnded(RunEnd::finished);
    const RunComparison comparison = journal.lastComparison();
    noteComparedFriends(context.state, comparison);
    const Text summary = runSummaryText(context.state, comparison);
    context.view.setStatusText(StatusPart::message, summary);
    context.view.notifyDesktop(summary, false);
    return true;
}

}  // namespace velmo
