// A program logging in against the simulated web service on loopback: short
// long-polls, waits shrunk a hundredfold (the program takes the scale from its settings), a private run folder, and a handler
// that lets a test answer some requests itself.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/program.h"
#include "core/wait.h"
#include "sim/sim_web_service.h"
#include "support/recording_view.h"
#include "support/sim_environment.h"
#include "support/temp_dir.h"

namespace velmo::test {

inline SimServiceOptions quickServiceOptions() {
    SimServiceOptions options;
    options.loginPollHold = std::chrono::milliseconds(20);
    options.syncCheckHold = std::chrono::milliseconds(50);
    options.contactPageSize = 40;
    return options;
}

class LoginFixture {
public:
    using Override = std::function<std::optional<SimResponse>(const SimRequest&)>;

    explicit LoginFixture(SimServiceOptions options = quickServiceOptions(), std::size_t friends = 60)
        : LoginFixture(SimScenario::demo(friends), std::move(options)) {}
    LoginFixture(SimScenario scenario, SimServiceOptions options)
        : service_(std::move(scenario), std::move(options)), sim_(service_.hostNames()) {
        sim_.server().setHandler([this](const SimRequest& request, const SimControl& control) {
            if (const Override override = currentOverride()) {
                if (auto answer = override(request)) return *answer;
            }
            return service_.handle(request, control);
        });
    }
    LoginFixture(const LoginFixture&) = delete;
    LoginFixture& operator=(const LoginFixture&) = delete;
    ~LoginFixture() {
        sim_.server().stop();
        setTimeScale(1.0);
    }
    static constexpr double kTimeScale = 0.01;

    RunSettings settings() const {
        RunSettings s;
        s.runDir = dir_.path();
        s.loginHost = service_.options().loginHost;
        s.timeScale = kTimeScale;
        s.transport = sim_.transport();
        return s;
    }
    // May be changed while requests are being served, by the sync loop for one.
    void answerWith(Override override) {
        std::lock_guard lock(overrideMutex_);
        override_ = std::move(override);
    }
    std::vector<SimRequest> sent(std::string_view path) {
        std::vector<SimRequest> matching;
        for (auto& r : sim_.server().requests()) {
            if (r.path == path || (path.ends_with("/") && r.path.starts_with(path))) matching.push_back(r);
        }
        return matching;
    }
    SimWebService& service() { return service_; }
    SimServer& server() { return sim_.server(); }
    const SimEnvironment& sim() const { return sim_; }
    const std::filesystem::path& runDir() const { return dir_.path(); }

private:
    Override currentOverride() {
        std::lock_guard lock(overrideMutex_);
        return override_;
    }

    TempDir dir_;
    SimWebService service_;
    SimEnvironment sim_;
    std::mutex overrideMutex_;
    Override override_;
};

}  // namespace velmo::test
