/*
 * Tracks texted friends by list row until their notices can be trusted. add records the row, the
 * round of the send and the time. settle drops an entry once its row shows a zombie, or once its
 * wait ends, either because a quiet round came after the send's round or because the limit passed.
 * Rows still marked fan are then unticked and journaled. awaitAll polls settle until no entry is
 * left or the run stops.
 */
#include "screening/awaited_notices.h"

#include <algorithm>

#include "core/main_view.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "screening/result_marks.h"
#include "screening/screening_context.h"

namespace velmo {
namespace {

constexpr int kNoticeLimitMilliseconds = 30000;
constexpr int kPollMilliseconds = 100;

// However short the waits are scaled, a busy machine may take a few seconds to read a notice that came.
constexpr int kShortestNoticeLimitMilliseconds = 3000;

std::chrono::steady_clock::duration noticeLimit() {
    // For example, at a scale of 0.05, 30000 ms becomes 1500 ms and is raised to 3000; at a scale
    // of 1 the limit stays at 30 s.
    const auto scaled = static_cast<long long>(kNoticeLimitMilliseconds * timeScale());
    return std::chrono::milliseconds(std::max<long long>(scaled, kShortestNoticeLimitMilliseconds));
}

}  // namespace

void AwaitedNotices::add(const FriendKey& key, int row, std::int64_t roundAtSend) {
    // There is one entry per row, so a second text to the same row replaces its earlier wait.
    std::erase_if(awaited_, [row](const Awaited& a) { return a.row == row; });
    awaited_.push_back({key, row, roundAtSend, std::chrono::steady_clock::now()});
}

void AwaitedNotices::settle(const ScreeningContext& context) {
    const std::int64_t quietRound = context.state.session().lastQuietRound;
    const auto now = std::chrono::steady_clock::now();
    ListTable& rows = context.state.friendRows();
    std::erase_if(awaited_, [&](const Awaited& a) {
        if (context.stopped()) return false;  // a stopped run judges nobody
        const Text result = rows.cell(a.row, ProgramState::kResultColumn);
        if (result == resultMarks().zombie) return true;
        // The wait continues while the last quiet round is no later than the send's round and the
        // limit has not yet passed.
        if (quietRound <= a.roundAtSend && now - a.sentAt < noticeLimit()) return false;
        if (result == resultMarks().fan) {
            rows.setTicked(a.row, false);
            context.state.runJournal().friendJudged(a.key, FriendOutcome::fan, ZombieKind::unknown);
        }
        return true;
    });
}

bool AwaitedNotices::awaitAll(const ScreeningContext& context) {
    static const Text waiting = fromUtf8("正在等待通知…");
    if (awaited_.empty()) return !context.stopped();
    context.view.setStatusText(StatusPart::message, waiting);
    // settle runs before the first wait, so entries that are already over are dropped without a
    // poll delay.
    for (settle(context); !awaited_.empty(); settle(context)) {
        if (context.stopped() || !waitFor(kPollMilliseconds, context.stop)) return false;
    }
    return !context.stopped();
}

std::vector<int> AwaitedNotices::rows() const {
    std::vector<int> rows;
    rows.reserve(awaited_.size());
    for (const Awaited& a : awaited_) rows.push_back(a.row);
    return rows;
}

}  // namespace velmo
