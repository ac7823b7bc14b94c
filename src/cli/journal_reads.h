// Reading velmo.db from velmo-cli's main thread: each read runs on the
// journal's own thread and is waited for.
#pragma once

#include <QSqlDatabase>

#include <future>

#include "history/run_journal.h"

namespace velmo {

template <class Read>
auto readJournal(RunJournal& journal, Read read) -> decltype(read(std::declval<QSqlDatabase&>())) {
    using Result = decltype(read(std::declval<QSqlDatabase&>()));
    std::promise<Result> answer;
    journal.post([&answer, &read](QSqlDatabase& database) {
        answer.set_value(database.isOpen() ? read(database) : Result{});
    });
    return answer.get_future().get();
}

}  // namespace velmo
