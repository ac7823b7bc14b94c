#include "screening/zombie_notices.h"

#include "core/local_time.h"
#include "core/main_view.h"
#include "core/reply_values.h"
#include "text/code_pages.h"
#include "text/json_reader.h"
#include "screening/remark_names.h"
#include "screening/remark_operations.h"
#include "screening/screening_context.h"
#include "screening/text_sender.h"
#include "screening/zombies_to_remark.h"

namespace velmo {
namespace {

constexpr std::string_view kSystemNoticeType = "10000";

struct NoticeTexts {
    Text deleted = fromUtf8("请先发送朋友验证请求");
    Text deletedInEnglish = "has enabled Friend Confirmation";
    Text blocked = fromUtf8("被对方拒收");
    Text blockedInEnglish = "rejected by the receiver";
    Text tooOften = fromUtf8("发送消息过于频繁");
    // Said with "too often" after a text to someone who is no friend (any more).
    Text notAFriend = fromUtf8("等待对方接受你的好友请求");
    // What a deleted notice says after the friend's nickname.
    Text confirmationOn = fromUtf8("开启了朋友验证");
};

const NoticeTexts& texts() {
    static const NoticeTexts all;
    return all;
}

// Taken before a remark changes the friend's record.
FriendKey journalKeyOf(ProgramState& state, const Text& userName) {
    const std::vector<std::size_t> positions = state.contacts().positionsOf(userName);
    const auto record = positions.empty() ? std::nullopt : state.contacts().friendAt(positions.front());
    return record ? FriendKey::of(*record, positions.front() + 1) : FriendKey{};
}

void handleZombieNotice(const ScreeningContext& context, const Text& from, ZombieKind kind, const Text& notice,
                        ZombiesToRemark& toRemark) {
    const FriendKey key = journalKeyOf(context.state, from);
    // Only the first notice judges the friend: a second would judge a look-alike in the journal.
    if (markZombieRows(context.state, from)) {
        context.state.runJournal().friendJudged(key, FriendOutcome::zombie, kind, notice);
        context.state.evidence().noteNotice(from, notice, secondsSinceEpochNow());
    }
    // Every piece of a text and every resend brings its own notice, and a second run in the session finds
    // the friend listed: it has its number and remark already.
    if (context.state.zombieList().contains(from)) {
        addZombieListRow(context, from, {}, kind);
        return;
    }
    const Text remark = zombieRemarkName(context.run.takeRemarkNumber());
    if (context.state.screeningOptions().remarkWhileSending) toRemark.add(from, remark);
    addZombieListRow(context, from, remark, kind);
}

// The service refused the friend's text by notice: it never arrived, so the friend is not judged (a zombie
// found by an earlier text stays one). Ticked again, it gets its text after the pause, or waits for the next run.
void handleRefusedText(const ScreeningContext& context, const Text& from) {
    context.run.noteRateLimited(from);
    const FriendKey key = journalKeyOf(context.state, from);
    ListTable& rows = context.state.friendRows();
    bool unjudged = false;
    for (const std::size_t position : context.state.contacts().positionsOf(from)) {
        const int row = static_cast<int>(position);
        if (rows.result(row) == FriendResult::zombie) continue;
        rows.setResult(row, FriendResult::none);
        rows.setTicked(row, true);
        unjudged = true;
    }
    if (unjudged) context.state.runJournal().friendJudged(key, FriendOutcome::pending, ZombieKind::unknown);
}

// The notice without its links: an anchor, raw or entity-escaped, may split a phrase.
Text withoutMarkup(const Text& content) {
    Text text;
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size();) {
        const std::string_view rest = std::string_view(content).substr(i);
        const bool escaped = rest.starts_with("&lt;");
        const std::size_t close = escaped ? rest.find("&gt;") : rest.starts_with('<') ? rest.find('>') : Text::npos;
        if (close == Text::npos) {
            text += content[i++];
        } else {
            i += close + (escaped ? 4 : 1);
        }
    }
    return text;
}

}  // namespace

NoticeKind noticeKind(std::string_view msgType, const Text& content) {
    if (msgType != kSystemNoticeType) return NoticeKind::none;
    const Text text = withoutMarkup(content);
    // A deleted notice begins with the friend's nickname, which may hold any of the phrases: it is skipped.
    std::size_t nickNameEnd = text.rfind(texts().confirmationOn);
    if (nickNameEnd == Text::npos) nickNameEnd = text.rfind(texts().deletedInEnglish);
    const std::string_view said =
        nickNameEnd == Text::npos ? std::string_view(text) : std::string_view(text).substr(nickNameEnd);
    if (said.find(texts().notAFriend) != Text::npos) return NoticeKind::deleted;
    if (said.find(texts().tooOften) != Text::npos) return NoticeKind::rateLimited;
    if (said.find(texts().blocked) != Text::npos || said.find(texts().blockedInEnglish) != Text::npos) {
        return NoticeKind::blocked;
    }
    if (said.find(texts().deleted) != Text::npos || said.find(texts().deletedInEnglish) != Text::npos) {
        return NoticeKind::deleted;
    }
    return NoticeKind::none;
}

void processSyncMessages(const ScreeningContext& context, const JsonReader& syncReply, ZombiesToRemark& toRemark) {
    const JsonNode messages = syncReply["AddMsgList"];
    for (std::size_t i = 0; i < messages.size() && !context.stopped(); ++i) {
        const JsonNode message = messages.at(i);
        const Text content = stripQuotes(message["Content"].raw());
        const NoticeKind kind = noticeKind(removeQuotes(message["MsgType"].rawUtf8()), content);
        if (kind == NoticeKind::none) continue;
        const Text from = stripQuotes(message["FromUserName"].raw());
        if (kind == NoticeKind::rateLimited) {
            handleRefusedText(context, from);
        } else {
            handleZombieNotice(context, from, kind == NoticeKind::blocked ? ZombieKind::blocked : ZombieKind::deleted,
                               content, toRemark);
        }
    }
}

bool giveQueuedRemarks(const ScreeningContext& context, ZombiesToRemark& toRemark) {
    RunJournalPort& journal = context.state.runJournal();
    for (const auto& [userName, remark] : toRemark.takeAll()) {
        if (context.stopped()) return false;
        const FriendKey key = journalKeyOf(context.state, userName);
        // The service renames the friend: were the journal to hear of it only afterwards, a kill in between
        // would leave a friend the journal knows by neither name, texted again after a restart.
        journal.remarkGiven(key, remark);
        journal.awaitWrites();
        const int ret = setRemarkName(context, userName, remark);
        if (context.stopped()) return false;
        if (ret == 0) continue;
        journal.remarkGiven(key, {});
        // The end-of-run remarking gives this friend its remark after all.
        if (!failureCountdown(context, failureKindOf(ret))) return false;
    }
    return !context.stopped();
}

bool markZombieRows(ProgramState& state, const Text& userName) {
    bool marked = false;
    for (const std::size_t position : state.contacts().positionsOf(userName)) {
        const int row = static_cast<int>(position);
        marked = marked || state.friendRows().result(row) != FriendResult::zombie;
        state.friendRows().setResult(row, FriendResult::zombie);
    }
    return marked;
}

void addZombieListRow(const ScreeningContext& context, const Text& userName, const Text& remark, ZombieKind kind) {
    if (context.stopped()) return;
    const Text nickName = context.state.contacts().markZombie(userName).value_or(Text());
    context.state.zombieList().add(userName, nickName, remark, kind);
    context.view.setCaption(Caption::标签_僵尸粉数量, context.state.zombieList().countCaption());
}

}  // namespace velmo
