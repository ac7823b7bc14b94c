/*
 * Keeps, per UserName and under one mutex, what each verdict rests on. noteNotice keeps only the
 * first notice. noteCompared fills in the notice only where none was noted, and it always sets
 * firstFound and change from the journal's record.
 */
#include "core/friend_evidence.h"

namespace velmo {

void FriendEvidenceStore::noteNotice(const Text& userName, const Text& notice, std::int64_t time) {
    std::lock_guard lock(mutex_);
    FriendEvidence& evidence = byUserName_[userName];
    // A noticeTime of 0 means no notice yet, so every later notice for the same friend is dropped
    // here.
    if (evidence.noticeTime != 0) return;
    evidence.notice = notice;
    evidence.noticeTime = time;
}

void FriendEvidenceStore::noteCompared(const Text& userName, const ComparedFriend& compared) {
    std::lock_guard lock(mutex_);
    FriendEvidence& evidence = byUserName_[userName];
    if (evidence.noticeTime == 0) {
        evidence.notice = compared.notice;
        evidence.noticeTime = compared.noticeTime;
    }
    evidence.firstFound = compared.firstFound;
    evidence.change = compared.change;
}

FriendEvidence FriendEvidenceStore::of(const Text& userName) const {
    std::lock_guard lock(mutex_);
    const auto found = byUserName_.find(userName);
    return found == byUserName_.end() ? FriendEvidence() : found->second;
}

void FriendEvidenceStore::clear() {
    std::lock_guard lock(mutex_);
    byUserName_.clear();
}

}  // namespace velmo
