// The sync loop: asks the push host whether anything new waits (synccheck) and
// fetches it from the web host (webwxsync), keeping the session alive.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmo {

class ProgramState;
struct SessionState;

// Every byte but "-", ".", digits and ASCII letters as "%XX".
std::string percentEncode(std::string_view text);
// The webwxsync body for the session as it stands.
std::string buildSyncBody(const SessionState& session);

class SyncLoop {
public:
    // `processSyncMessages` reads each new sync reply from the session.
    SyncLoop(ProgramState& state, std::function<void(std::stop_token)> processSyncMessages);

    // Runs until stopped.
    void run(std::stop_token stop);

private:
    void syncMessages(std::stop_token stop);

    ProgramState& state_;
    std::function<void(std::stop_token)> processSyncMessages_;
};

}  // namespace velmo
