/*
 * Sets friends' remark names through the service's webwxoplog request and builds the longer
 * operations on top of it. setRemarkName posts a body filled from the session, reports a
 * session-end code, traces the reply, and on Ret 0 shows the new remark at once. The end-of-run
 * zombie remarks are journaled before each request and read back afterwards. Remark-all labels
 * ticked friends by sex and region. Deleting zombie remarks restores the remark each friend had
 * before, as the journal recorded it. Each long operation checks the stop flag after every request
 * and gives up when stopped.
 */
#include "screening/remark_operations.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/body_template.h"
#include "core/main_view.h"
#include "core/request_stamps.h"
#include "core/session_end.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "screening/remark_names.h"
#include "screening/remark_readback.h"
#include "screening/result_marks.h"
#include "screening/run_progress.h"
#include "screening/screening_context.h"
#include "core/service_ret.h"
#include "screening/text_sender.h"

namespace velmo {
namespace {

// Each #name is a placeholder that remarkBody fills; Uin stands unquoted, so it goes in as a JSON
// number.
constexpr std::string_view kRemarkTemplate =
    R"({"UserName":"#user","CmdId":2,"RemarkName":"#rename","BaseRequest":{"Uin":#uin,"Sid":"#sid","Skey":"#skey","DeviceID":"#d"}})";

// The UI strings are converted from UTF-8 once and then shared through texts().
struct RemarkTexts {
    Text zombieProgress = fromUtf8("备注僵尸进计:");
    Text deleteProgress = fromUtf8("删除僵尸备注操作进度:");
    Text deleted = fromUtf8("删除僵尸备注结束，共删除:");
    Text deleteFailures = fromUtf8("，失败:");
    Text askNewRemark = fromUtf8("新的备注名");
    Text whose = fromUtf8("微信名称：");
    Text currentRemark = fromUtf8("当前备注：");
    Text notHeldBefore = fromUtf8("，");
    Text notHeldAfter = fromUtf8("个备注未生效");
};

const RemarkTexts& texts() {
    static const RemarkTexts all;
    return all;
}

Text progressText(const Text& label, int done, int total) {
    return label + std::to_string(done) + "/" + std::to_string(total);
}

int sendIntervalNow(const ScreeningContext& context) {
    return leadingNumber(context.state.screeningOptions().sendInterval);
}

}  // namespace

std::string remarkBody(const SessionState& session, const Text& userName, const Text& remark) {
    // Remarks are held in the program's code page, and the body sends UTF-8, so the name is
    // converted before it goes in.
    const std::string name = convertEncoding(remark, "GB2312", "UTF-8");
    return fillTemplate(kRemarkTemplate, {{"#user", userName},
                                          {"#rename", name},
                                          {"#uin", session.uin},
                                          {"#sid", session.sid},
                                          {"#skey", session.skey},
                                          {"#d", newDeviceId()}});
}

int setRemarkName(const ScreeningContext& context, const Text& userName, const Text& remark) {
    const SessionState session = context.state.session();
    const std::string url = session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxoplog?pass_ticket=" + session.passTicket;
    const std::string reply = context.web().httpPostUtf8(url, remarkBody(session, userName, remark));
    // A reply that arrives after a stop counts as failed and is neither parsed, traced nor shown.
    if (context.stopped()) return kRequestFailed;
    const int ret = serviceRet(reply);
    // The sid passed is the one this request was sent with.
    if (isSessionEndCode(ret)) context.state.reportSessionEnded(session.sid, ret);
    context.state.writeTrace("re", [&] { return WebClient::replyText(reply); });
    if (ret == 0) showRemark(context.state, userName, remark);
    return ret;
}

bool remarkZombiesAfterRun(const ScreeningContext& context) {
    static const Text remarking = fromUtf8("备注僵尸…");
    context.view.setStatusText(StatusPart::message, remarking);
    ListTable& rows = context.state.friendRows();
    const int total = rows.countCells(ProgramState::kResultColumn, resultMarks().zombie);
    // A friend who is no zombie now may hold a zombie remark from earlier: the numbers go on after it.
    int firstNumber = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.cell(row, ProgramState::kResultColumn) == resultMarks().zombie) continue;
        const auto record = context.state.contacts().friendAt(static_cast<std::size_t>(row));
        if (record && isZombieRemark(record->remarkName)) {
            firstNumber = std::max(firstNumber, zombieNumberOf(record->remarkName) + 1);
        }
    }
    int remarked = 0;
    std::vector<RemarkGiven> given;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.cell(row, ProgramState::kResultColumn) != resultMarks().zombie) continue;
        const auto record = context.state.contacts().friendAt(static_cast<std::size_t>(row));
        const Text userName = record ? record->userName : Text();
        const Text remark = zombieRemarkName(firstNumber + remarked);
        // In the journal before the service renames the friend, as while sending.
        if (record) {
            // List rows count from 0 and the key's row from 1, matching the i + 1 comparison in
            // noteComparedFriends.
            context.state.runJournal().remarkGiven(FriendKey::of(*record, static_cast<std::size_t>(row) + 1), remark);
            context.state.runJournal().awaitWrites();
        }
        // The same remark is sent again until the service answers Ret 0. Each failure waits out
        // failureCountdown for its kind, and a false countdown ends the whole operation.
        for (int ret; (ret = setRemarkName(context, userName, remark)) != 0;) {
            if (!failureCountdown(context, failureKindOf(ret))) return false;
        }
        if (context.stopped()) return false;
        // Only successes advance remarked, so a retried friend keeps its number and the numbers
        // have no gaps.
        ++remarked;
        given.push_back({userName, remark});
        context.view.setStatusText(StatusPart::message, progressText(texts().zombieProgress, remarked, total));
    }
    if (given.empty()) return !context.stopped();
    const std::optional<int> notHeld = readBackRemarks(context, given);
    if (!notHeld) return false;
    if (*notHeld > 0) {
        // The remarks the service did not keep count as failed.
        context.view.setStatusText(StatusPart::message, progressText(texts().zombieProgress, remarked - *notHeld, total) +
                                          texts().notHeldBefore + std::to_string(*notHeld) + texts().notHeldAfter);
    }
    return !context.stopped();
}

bool remarkAllFriends(const ScreeningContext& context) {
    context.state.resetTooFrequent();
    ListTable& rows = context.state.friendRows();
    // Progress covers the ticked friends, including those that end up skipped.
    RunProgress progress(context.view, rows.tickedCount());
    int remarked = 0;
    for (std::size_t i = 0;; ++i) {
        const auto record = context.state.contacts().friendAt(i);
        if (!record) break;
        const int row = static_cast<int>(i);
        if (!rows.ticked(row)) continue;
        // A remark already starting with a sex label is marked skipped. Without this, a second run
        // would stack the labels, as in 男-广东-男-广东-name.
        if (remarkPrefixState(record->remarkName) == -1) {
            rows.setCell(row, ProgramState::kResultColumn, resultMarks().skipped);
        } else {
            const int ret = setRemarkName(context, record->userName, sexRegionRemarkName(*record));
            if (context.stopped()) return false;
            // A refused remark is marked failed and the loop goes on; only a stop ends it early.
            rows.setCell(row, ProgramState::kResultColumn, ret != 0 ? resultMarks().failed : resultMarks().remarked);
            remarked += ret == 0 ? 1 : 0;
            // The interval is read from the options each time, so a change made during the run
            // applies from the next friend.
            if (!waitFor(sendIntervalNow(context), context.stop)) return false;
        }
        progress.friendDone();
    }
    progress.finish();
    if (context.stopped()) return false;
    context.view.setStatusText(StatusPart::message, fromUtf8("强制备注完成：共") + std::to_string(remarked) + fromUtf8("人"));
    return true;
}

std::optional<RemarkEdit> askRemarkEdit(ProgramState& state, MainView& view, int row) {
    if (row < 0) return std::nullopt;
    const auto record = state.contacts().friendAt(static_cast<std::size_t>(row));
    if (!record) return std::nullopt;
    const Text prompt = texts().whose + record->nickName + "\n" + texts().currentRemark + record->remarkName;
    const std::optional<Text> remark = view.askText(texts().askNewRemark, prompt, record->remarkName);
    if (!remark) return std::nullopt;
    // Nothing is sent here; the caller gets the UserName and the typed text.
    return RemarkEdit{record->userName, *remark};
}

namespace {

// The remark each friend had before Velmo first gave it a zombie remark, by its nickname and that zombie remark.
std::map<std::pair<Text, Text>, Text> ownRemarks(const ScreeningContext& context) {
    const SessionState session = context.state.session();
    const std::vector<GivenRemarks> given =
        context.state.runJournal().remarksGiven(RunAccount{session.selfNickName, session.uin});
    std::map<std::pair<Text, Text>, Text> own;
    for (const GivenRemarks& entry : given) {
        // A run that began with the friend holding a zombie remark already knows no remark of the user's.
        if (isZombieRemark(entry.remarkBefore)) continue;
        for (const Text& remark : {entry.given, entry.givenBefore}) {
            // The remark given and the one given before both map to the starting remark, so a
            // friend found by either gets its own remark back. A later journal entry under the
            // same pair overwrites an earlier one.
            if (!remark.empty()) own[{entry.nickName, remark}] = entry.remarkBefore;
        }
    }
    return own;
}

}  // namespace

std::optional<ZombieRemarksDeleted> deleteZombieRemarks(const ScreeningContext& context) {
    ZombieRemarksDeleted result;
    // The user's own remarks come back; a friend who had none gets none.
    const std::map<std::pair<Text, Text>, Text> own = ownRemarks(context);
    const int count = static_cast<int>(context.state.contacts().friendCount());
    // i counts from 1 so that the progress reads i/count; the contact index is i - 1.
    for (int i = 1; i <= count; ++i) {
        const auto record = context.state.contacts().friendAt(static_cast<std::size_t>(i - 1));
        if (record && isZombieRemark(record->remarkName)) {
            // The wait comes before each request, so even the first zombie waits one interval,
            // while friends without a zombie remark cost no wait.
            if (!waitFor(sendIntervalNow(context), context.stop)) return std::nullopt;
            const auto before = own.find({record->nickName, record->remarkName});
            // The lookup uses the nickname and the current zombie remark. A friend with no match
            // gets "", which clears its remark.
            const int ret = setRemarkName(context, record->userName, before == own.end() ? Text() : before->second);
            if (context.stopped()) return std::nullopt;
            ++(ret == 0 ? result.cleared : result.failed);
        }
        context.view.setStatusText(StatusPart::message, progressText(texts().deleteProgress, i, count));
    }
    return result;
}

Text zombieRemarksDeletedText(const ZombieRemarksDeleted& result) {
    Text text = texts().deleted + std::to_string(result.cleared);
    // For example, 5 cleared with none failed gives "删除僵尸备注结束，共删除:5" with no failure part.
    if (result.failed > 0) text += texts().deleteFailures + std::to_string(result.failed);
    return text;
}

}  // namespace velmo
