#include "screening/text_sender.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/body_template.h"
#include "core/main_view.h"
#include "core/request_stamps.h"
#include "core/session_end.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "http/request_engine.h"
#include "screening/result_marks.h"
#include "screening/screening_context.h"
#include "core/service_ret.h"

namespace velmo {
namespace {

constexpr std::string_view kSendTemplate =
    R"({"BaseRequest":{"Uin":#uin,"Sid":"#sid","Skey":"#skey","DeviceID":"#d"},"Msg":{"Type":1,"Content":"#xx","FromUserName":"#fs","ToUserName":"#js","LocalID":"#l","ClientMsgId":"#l"},"Scene":0})";
constexpr int kPieceGapMilliseconds = 500;
constexpr int kLongestPauseSeconds = 3600;
constexpr int kRefusalsBeforeCoolDown = 3;

// The bytes of the GB18030 character that starts at `at`: one for ASCII and
// for a byte that begins no character, two or four for the others. The second
// byte of a two-byte character may be "|" (0x7C) or "\" (0x5C), as in 東 or 淺.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    const auto isLead = [](unsigned b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned b) { return b >= '0' && b <= '9'; };
    if (!isLead(byte(0))) return 1;
    if (isDigit(byte(1))) return isLead(byte(2)) && isDigit(byte(3)) ? 4 : 1;
    return byte(1) >= 0x40 && byte(1) <= 0xFE && byte(1) != 0x7F ? 2 : 1;
}

}  // namespace

Text pickMassText(const std::vector<Text>& lines, int sequence) {
    const int count = static_cast<int>(lines.size());
    if (count == 0 || sequence < 1) return {};
    return lines[static_cast<std::size_t>((sequence - 1) % count)];
}

std::vector<Text> messagePieces(const Text& text) {
    std::vector<Text> pieces;
    Text piece;
    const auto endPiece = [&] {
        if (!piece.empty()) pieces.push_back(std::exchange(piece, {}));
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        if (length == 1 && text[at] == '|') {
            endPiece();
        } else if (length == 1 && text[at] == '\\') {
            piece += '\n';
        } else {
            piece.append(text, at, length);
        }
        at += length;
    }
    endPiece();
    return pieces;
}

std::vector<Text> sendableLines(const std::vector<Text>& lines) {
    std::vector<Text> sendable;
    for (const Text& line : lines) {
        if (!messagePieces(line).empty()) sendable.push_back(line);
    }
    return sendable;
}

std::string makeLocalId() {
    std::string id = timestampText();
    for (int i = 0; i < 4; ++i) id += static_cast<char>('0' + randomBetween(0, 9));
    return id;
}

std::string sendMessageBody(const SessionState& session, const Text& piece, const Text& toUserName) {
    const std::string content = convertEncoding(piece, "GB2312", "UTF-8");
    const std::string localId = makeLocalId();
    return fillTemplate(kSendTemplate, {{"#uin", session.uin},
                                        {"#sid", session.sid},
                                        {"#skey", session.skey},
                                        {"#d", newDeviceId()},
                                        {"#xx", content},
                                        {"#fs", session.selfUserName},
                                        {"#js", toUserName},
                                        {"#l", localId}});
}

int sendTextMessage(const ScreeningContext& context, const std::string& url, const Text& piece, const SendJob& job) {
    const std::string body = sendMessageBody(context.state.session(), piece, job.userName);
    // The reply is judged as the service's bytes; the cookie copy is left as it was.
    const HttpReply reply = HttpRequestEngine(
        {.url = url,
         .method = HttpMethod::post,
         .bodyText = body,
         .cookies = &context.state.cookieJar(),
         .finishAfterStop = kSendFinishAfterStop},
        context.stop);
    const Text replyText = textFromBytes(reply.body);
    context.state.writeTrace("sync\\" + std::to_string(job.rowNumber),
                             [&] { return url + "\r\n\r\n" + body + "\r\n\r\n" + replyText; });
    return serviceRet(replyText);
}

bool sendToFriend(const ScreeningContext& context) {
    const SendJob job = context.state.currentSendJob();
    const std::vector<Text> pieces =
        messagePieces(pickMassText(sendableLines(context.state.massMessageLines()), job.sequence));
    if (pieces.empty()) {
        // The texts were emptied in the editor during the run: nobody can be judged any more.
        context.view.setStatusText(StatusPart::message, nothingToSendText());
        return false;
    }
    const SessionState session = context.state.session();
    const std::string url = session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" + session.passTicket;
    bool taken = false;
    for (std::size_t i = 0; i < pieces.size();) {
        const int ret = sendTextMessage(context, url, pieces[i], job);
        if (isSessionEndCode(ret)) context.state.reportSessionEnded(session.sid, ret);
        taken = taken || ret == 0;
        if (ret == 0) context.state.noteTextTaken();
        if (context.stopped()) return taken;
        if (ret != 0) {
            if (!failureCountdown(context, failureKindOf(ret))) return taken;
            i = 0;  // the whole text again, pieces already sent included
            continue;
        }
        if (++i < pieces.size() && !waitFor(kPieceGapMilliseconds, context.stop)) return taken;
    }
    if (context.stopped()) return taken;
    // A notice that came in while the text went out has already told the truth about this friend.
    context.state.friendRows().setCellUnless(job.rowNumber - 1, ProgramState::kResultColumn, resultMarks().fan, resultMarks().zombie);
    return true;
}

Text nothingToSendText() {
    static const Text text = fromUtf8("没有可发送的内容：请先点“编辑发送内容”写好要发的话，再点“开始”。");
    return text;
}

FailureKind failureKindOf(int ret) { return ret == kRetTooFrequent ? FailureKind::tooFrequent : FailureKind::other; }

int failurePauseSeconds(int basePause, FailureKind kind, int tooFrequentInRun) {
    if (kind != FailureKind::tooFrequent || tooFrequentInRun < 2) return basePause;
    long long seconds = basePause;
    for (int doubling = 1; doubling < tooFrequentInRun && seconds < kLongestPauseSeconds; ++doubling) seconds *= 2;
    return static_cast<int>(std::min<long long>(seconds, std::max(basePause, kLongestPauseSeconds)));
}

bool failureCountdown(const ScreeningContext& context, FailureKind kind) {
    static const Text countdown = fromUtf8("正在等待重新开始,倒计时:");
    static const Text doubled = fromUtf8("服务限制操作频率，等待加倍为");
    static const Text secondsThen = fromUtf8("秒，倒计时:");
    if (context.stopped()) return false;
    const int basePause = leadingNumber(context.state.screeningOptions().failurePause);
    const int refusals = kind == FailureKind::tooFrequent ? context.state.noteTooFrequent() : 0;
    const int seconds = failurePauseSeconds(basePause, kind, refusals);
    // The service keeps refusing even at the longest pause: the account needs a longer rest than a pause.
    if (kind == FailureKind::tooFrequent && seconds >= kLongestPauseSeconds &&
        context.state.noteRefusalAtLongestPause() >= kRefusalsBeforeCoolDown) {
        context.state.noteTextTaken();
        return coolDown(context);
    }
    const Text label = seconds != basePause ? doubled + std::to_string(seconds) + secondsThen : countdown;
    for (int k = 1; k <= seconds; ++k) {
        if (!waitFor(1000, context.stop)) return false;
        context.view.setStatusText(StatusPart::message, label + std::to_string(seconds - k));
    }
    return !context.stopped();
}

bool coolDown(const ScreeningContext& context) {
    const int minutes = context.state.screeningOptions().limits.coolDownMinutes;
    const Text started = coolDownText(minutes);
    context.view.setStatusText(StatusPart::message, started);
    context.view.notifyDesktop(started, false);
    static const Text countdown = fromUtf8("服务多次拒收，冷却中，倒计时:");
    for (int left = minutes * 60; left > 0; --left) {
        context.view.setStatusText(StatusPart::message, countdown + std::to_string(left / 60) + ":" +
                                                            (left % 60 < 10 ? "0" : "") + std::to_string(left % 60));
        if (!waitFor(1000, context.stop)) return false;
    }
    return !context.stopped();
}

Text coolDownText(int minutes) {
    return fromUtf8("服务连续多次以“发送过于频繁”拒收，暂停") + std::to_string(minutes) + fromUtf8("分钟冷却后自动继续");
}

bool failureCountdownHoldingTheRun(const ScreeningContext& context, FailureKind kind) {
    context.state.holdScreening(true);
    const bool waited = failureCountdown(context, kind);
    context.state.holdScreening(false);
    return waited;
}

}  // namespace velmo
