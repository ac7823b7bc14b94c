// Friends whose text the service took, waiting for what their notices say. A
// notice may come seconds after the text, so no friend is called a fan at the
// end of its interval: only once a sync round that began after its text has
// come back with nothing new, or 30 s after its text, whichever is first. Until
// then the journal holds it as waiting, and a resumed run waits for it again
// instead of texting it twice.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/run_journal_port.h"

namespace velmo {

struct ScreeningContext;

class AwaitedNotices {
public:
    // The friend in that row (from 0) got its text while the sync loop was in round `roundAtSend`.
    // A friend texted again waits anew.
    void add(const FriendKey& key, int row, std::int64_t roundAtSend);
    // Judges those whose wait is over: a friend still judged a fan stays one, unticked and
    // journaled; a zombie was journaled by its notice; a refused text left its friend unjudged.
    void settle(const ScreeningContext& context);
    // Waits, saying so in the status bar, until every friend is settled. False when stopped first.
    bool awaitAll(const ScreeningContext& context);
    bool empty() const { return awaited_.empty(); }
    // The rows still waiting, in the order their texts went out.
    std::vector<int> rows() const;

private:
    struct Awaited {
        FriendKey key;
        int row = 0;
        std::int64_t roundAtSend = 0;
        std::chrono::steady_clock::time_point sentAt;
    };
    std::vector<Awaited> awaited_;
};

}  // namespace velmo
