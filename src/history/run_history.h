// What the history window shows of the journal: every run, newest first, and
// the zombies of one run with the notices that judged them, those the finished
// run before judged fans marked new.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "core/local_time.h"
#include "text/text_ops.h"

namespace velmo {

struct RunSummary {
    long long id = 0;
    std::int64_t started = 0;  // seconds since the epoch
    std::int64_t ended = 0;    // 0: no end written
    Text account;
    int checked = 0;   // friends judged
    int deleted = 0;
    int blocked = 0;
    int zombies = 0;   // deleted, blocked, or not yet told apart
    int remarked = 0;  // zombies given their remark
    Text how;          // how the run ended, in words
    std::string end;   // how it ended as the journal names it ("finished", "stopped", ...); "" when no end was written
    // Against the account's finished run before; -1 when the run did not finish or none came before it.
    int added = -1;
    int restored = -1;
};

struct RunZombie {
    Text nickName;
    Text remark;
    Text type;  // "删除", "拉黑", or empty when not told apart
    bool isNew = false;  // the finished run before judged it a fan
    Text notice;         // the notice that judged it, as it came
    std::int64_t noticeTime = 0;
    std::int64_t runStarted = 0;  // read for every run's zombies only
    Text remarkGiven;             // read for every run's zombies only
};

// The statement that writes a run's counts into its row when it ends (one bound value: the run's id),
// so listing the runs reads each ended run's row alone.
QString runCountsUpdate();

// On the journal's thread.
std::vector<RunSummary> readRunSummaries(QSqlDatabase& database);
std::vector<RunZombie> readRunZombies(QSqlDatabase& database, long long runId);

// Every zombie of every run, newest run first, each run's in list order.
std::vector<RunZombie> readEveryRunsZombies(QSqlDatabase& database);

}  // namespace velmo
