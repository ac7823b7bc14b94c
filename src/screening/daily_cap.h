// The daily cap on friends a run texts, counted over every run of the account
// that day as the journal holds them; a run that spans midnight counts on
// from none.
#pragma once

#include <cstdint>

#include "core/run_journal_port.h"

namespace velmo {

class DailyCap {
public:
    // `cap` 0: no cap.
    DailyCap(RunJournalPort& journal, RunAccount account, int cap);
    // A friend was texted.
    void counted() { ++texted_; }
    int cap() const { return cap_; }
    // How many may still be texted today; a large number without a cap. Reads the journal at the first
    // call of a day, so never on the GUI thread.
    int leftToday();

private:
    RunJournalPort& journal_;
    RunAccount account_;
    int cap_;
    std::int64_t day_ = -1;
    int texted_ = 0;
};

}  // namespace velmo
