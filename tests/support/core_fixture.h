// A program state pointed at a simulated service on loopback, with a logged-in
// session's credentials, a private run folder and waits shrunk a thousandfold.
#pragma once

#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/wait.h"
#include "support/sim_environment.h"
#include "support/temp_dir.h"

namespace velmo::test {

class CoreFixture {
public:
    static constexpr const char* kWebHost = "wx2.qq.com";
    static constexpr const char* kPushHost = "webpush.wx2.qq.com";

    // The 0.001 default makes every scaled wait a thousandth of its length until the destructor
    // puts the scale back.
    explicit CoreFixture(double timeScale = 0.001)
        : sim_({kWebHost, kPushHost, "login.weixin.qq.com"}), state_(settings()) {
        setTimeScale(timeScale);
        std::filesystem::create_directories(dir_.path() / "log/sync");
        state_.setTraceEnabled(true);
        state_.updateSession([](SessionState& s) {
            s.baseUrl = std::string("https://") + kWebHost;
            s.pushUrl = std::string("https://") + kPushHost;
            s.uin = "2000000001";
            s.sid = "SidOf16Letters01";
            s.skey = "@crypt_3a5b_9f0c";
            s.passTicket = "pass%2Bticket";
        });
    }
    CoreFixture(const CoreFixture&) = delete;
    CoreFixture& operator=(const CoreFixture&) = delete;
    // Sets the scale back to 1.0 so the shrunk waits do not carry into whatever runs next in this
    // process.
    ~CoreFixture() { setTimeScale(1.0); }

    SimServer& server() { return sim_.server(); }
    ProgramState& state() { return state_; }
    std::filesystem::path logFile(const std::string& name) const { return dir_.path() / "log" / name; }

private:
    RunSettings settings() const {
        RunSettings s;
        s.runDir = dir_.path();
        s.transport = sim_.transport();
        return s;
    }

    // The declaration order is relied on: dir_ and sim_ are built before state_, whose initializer
    // reads both through settings().
    TempDir dir_;
    SimEnvironment sim_;
    ProgramState state_;
};

}  // namespace velmo::test
