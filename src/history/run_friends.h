// Every friend of one run as the journal holds it, in list order: what the
// run's tables and exports are made from once the session is gone.
#pragma once

#include <QSqlDatabase>

#include <cstdint>
#include <map>
#include <vector>

#include "core/run_journal_port.h"

namespace velmo {

struct RunFriend {
    Text nickName;
    Text remark;  // the zombie remark the run gave, else the remark the friend had
    Text sex;
    Text province;
    Text city;
    FriendOutcome outcome = FriendOutcome::pending;
    ZombieKind type = ZombieKind::unknown;
    Text notice;                  // a zombie's: the notice that judged it, as the service sent it
    std::int64_t noticeTime = 0;  // a zombie's: when that notice came (seconds since the epoch); 0 when not known
    std::int64_t firstFound = 0;  // a zombie of a finished run: when the first finished run that found it began
    FriendChange change = FriendChange::none;  // against the account's finished run before
};

// How far a run reached: the friends it was to check (all but those left out) and those whose text the service took.
struct RunReach {
    int friends = 0;
    int sent = 0;
};

// On the journal's thread; empty when the run has no friends or cannot be read.
std::vector<RunFriend> readRunFriends(QSqlDatabase& database, long long runId);
// Every run's reach, by its id.
std::map<long long, RunReach> readRunReach(QSqlDatabase& database);

}  // namespace velmo
