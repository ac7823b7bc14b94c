// Sending a friend its text through webwxsendmsg, and the failure countdown
// that follows a failed send or remark.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

struct ScreeningContext;
struct SendJob;
struct SessionState;

// The line for the friend with that sequence number: the lines in turn, from
// the first; "" when there are none.
Text pickMassText(const std::vector<Text>& lines, int sequence);
// The messages a text is sent as: split at every "|", each "\" a line break,
// empty pieces dropped. The marks count only as whole characters of the text.
std::vector<Text> messagePieces(const Text& text);
// The lines that hold a message; a line of only "|" holds none. The friends take these in turn.
std::vector<Text> sendableLines(const std::vector<Text>& lines);
// What the status bar says when there is nothing to send: "没有可发送的内容…".
Text nothingToSendText();
// A new client message id: the time stamp and four random digits.
std::string makeLocalId();
// The webwxsendmsg body for one piece, every inserted value JSON-escaped.
std::string sendMessageBody(const SessionState& session, const Text& piece, const Text& toUserName);

// A text the service may already hold is not dropped by a stop: its reply, which
// the service gives in a fraction of a second, says whether the friend got it.
// Longer than this, the stop (and the window, which waits for it) is not held.
inline constexpr std::chrono::milliseconds kSendFinishAfterStop{1000};

// The friend the screening run is sending to.
struct SendJob {
    int rowNumber = 0;  // position in the friend list, from 1; its row is one less
    Text userName;
    int sequence = 0;  // how many ticked friends the run has reached, this one included
};

// One webwxsendmsg request; the service's Ret (kRequestFailed when there was no usable reply).
int sendTextMessage(const ScreeningContext& context, const std::string& url, const Text& piece, const SendJob& job);
// Sends the job's friend its whole text, starting again from
// the first piece after every failure, then marks the friend a fan (a friend already
// found a zombie stays one). Whether the service took the text, whole or in
// part: a stop lets a piece under way finish but then sends no more and marks
// nothing. False when there is no text to send (the status bar says so).
bool sendToFriend(const ScreeningContext& context, const SendJob& job);
// Why a send or a remark failed: the service refusing it as too frequent (Ret 1205, or its
// "发送消息过于频繁" notice) is answered with longer and longer pauses.
enum class FailureKind { other, tooFrequent };
FailureKind failureKindOf(int ret);
// The pause after a failure: the seconds of 编辑框_失败暂停, but after the run's second refusal as too
// frequent and each one after, twice the pause before, up to an hour.
int failurePauseSeconds(int basePause, FailureKind kind, int tooFrequentInRun);

// Waits the failure pause, counting down in the status bar. False when stopped first.
bool failureCountdown(const ScreeningContext& context, FailureKind kind = FailureKind::other);
// After the third refusal as too frequent in a row at the longest pause, the failure countdown waits the
// cool-down of the settings instead, counting down in the status bar. False when stopped first.
bool coolDown(const ScreeningContext& context);
// "…暂停N分钟冷却后自动继续", said as the cool-down starts.
Text coolDownText(int minutes);
// The same with the screening run held before its next friend meanwhile; the
// hold is let go at the end, and a pause the user made meanwhile stays.
bool failureCountdownHoldingTheRun(const ScreeningContext& context, FailureKind kind = FailureKind::other);

}  // namespace velmo
