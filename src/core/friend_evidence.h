// What each verdict of the latest run rests on, by the friend's UserName: the
// notice that judged a zombie and when it came, and, once the run finished,
// since when the friend has been found and what changed since the finished run
// before. The exports and the run's summary read it; the run and the message
// intake write it from their threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/run_journal_port.h"
#include "text/text_ops.h"

namespace velmo {

struct FriendEvidence {
    Text notice;                  // as the service sent it
    std::int64_t noticeTime = 0;  // seconds since the epoch; 0 when not known
    std::int64_t firstFound = 0;  // when the first finished run that found it a zombie began
    FriendChange change = FriendChange::none;
};

class FriendEvidenceStore {
public:
    // The first notice judges: later ones (every piece of a text brings one) keep it.
    void noteNotice(const Text& userName, const Text& notice, std::int64_t time);
    // What the journal kept of a finished run: the notice where none was noted in this session.
    void noteCompared(const Text& userName, const ComparedFriend& compared);
    FriendEvidence of(const Text& userName) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<Text, FriendEvidence> byUserName_;
};

}  // namespace velmo
