// The message intake: in every new sync reply, the service's system notices
// that a text went to a friend who deleted or blocked the user. Such a friend
// is judged a zombie, added to the zombie list (once) with a numbered remark name
// and, when remarking while sending, put on the list of zombies the run remarks
// next. A "sending too often" notice puts its friend on the list of texts to send again.
#pragma once

#include "core/zombie_list.h"
#include "text/text_ops.h"

namespace velmo {

class JsonReader;
class ProgramState;
struct ScreeningContext;
class ZombiesToRemark;

enum class NoticeKind { none, deleted, blocked, rateLimited };

// What a message of the sync reply is: only system notices (MsgType 10000) count.
NoticeKind noticeKind(std::string_view msgType, const Text& content);

void processSyncMessages(const ScreeningContext& context, const JsonReader& syncReply, ZombiesToRemark& toRemark);
// The run's worker: gives the zombies found meanwhile their remarks. A refused remark waits out the failure
// pause here, and the end of the run gives it after all. False when stopped first.
bool giveQueuedRemarks(const ScreeningContext& context, ZombiesToRemark& toRemark);
// Judges every row of that friend a zombie; whether one was judged otherwise before.
bool markZombieRows(ProgramState& state, const Text& userName);
// Marks the friend a zombie and lists it in the zombie list, once, with the count.
void addZombieListRow(const ScreeningContext& context, const Text& userName, const Text& remark, ZombieKind kind);

}  // namespace velmo
