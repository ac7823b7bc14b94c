// A finished run against the account's finished run before it: which zombies
// are new (that run judged them fans), which fans were zombies then, and since
// when each zombie has been found. Kept in the run's rows as it ends, so the
// history and the exports read it back without comparing again.
#pragma once

#include <QSqlDatabase>

#include "core/run_journal_port.h"

namespace velmo {

// On the journal's thread, inside the transaction that ends the run.
bool compareWithRunBefore(QSqlDatabase& database, long long runId);
// What compareWithRunBefore kept for the run, with each zombie's notice.
RunComparison readRunComparison(QSqlDatabase& database, long long runId);

// The journal's word for a change, and back; empty for none.
QString changeName(FriendChange change);
FriendChange changeNamed(const QString& name);

}  // namespace velmo
