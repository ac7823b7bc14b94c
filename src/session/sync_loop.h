// The sync loop: asks the push host whether anything new waits (synccheck) and
// fetches it from the web host (webwxsync), keeping the session alive.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmo {

class JsonReader;
class ProgramState;
struct SessionState;

// Every byte but "-", ".", digits and ASCII letters as "%XX".
std::string percentEncode(std::string_view text);
// The webwxsync body for the session as it stands.
std::string buildSyncBody(const SessionState& session);

// A synccheck reply, `window.synccheck={retcode:"0",selector:"2"}`.
struct SyncCheck {
    std::string retcode;
    std::string selector;
};
// Nullopt unless the reply holds exactly two quoted numbers.
std::optional<SyncCheck> readSyncCheck(std::string_view reply);

// The pause after each round of the loop, before the next check.
inline constexpr int kSyncCheckPauseMilliseconds = 3000;

class SyncLoop {
public:
    using MessageIntake = std::function<void(const JsonReader& syncReply, std::stop_token)>;
    // `processSyncMessages` gets each new sync reply, parsed; the session holds its text too.
    SyncLoop(ProgramState& state, MessageIntake processSyncMessages);

    // Runs until stopped.
    void run(std::stop_token stop);

private:
    // False when stopped or the session ended.
    bool syncMessages(std::stop_token stop);

    ProgramState& state_;
    MessageIntake processSyncMessages_;
};

}  // namespace velmo
