// A program logged in to the simulated service, ready to screen: a scenario
// with a known number of friends who deleted or blocked the user, the phone
// confirming the login by itself, and helpers to wait for the run.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "screening/mass_messages.h"
#include "support/login_fixture.h"
#include "support/program_steps.h"
#include "support/recording_view.h"

namespace velmo::test {

// `friends` friends; of the first ones in the contact list, `deleted` deleted and the next `blocked` blocked the user.
inline SimScenario screeningScenario(std::size_t friends, int deleted, int blocked) {
    SimScenario scenario = SimScenario::demo(friends);
    int person = 0;
    for (SimContact& contact : scenario.contacts) {
        if (contact.kind != SimContactKind::person) continue;
        contact.friendship = person < deleted                ? SimFriendship::deletedUser
                             : person < deleted + blocked   ? SimFriendship::blockedUser
                                                            : SimFriendship::mutual;
        ++person;
    }
    return scenario;
}

inline SimServiceOptions autoConfirmOptions() {
    SimServiceOptions options = quickServiceOptions();
    options.autoConfirmAfter = std::chrono::milliseconds(10);
    return options;
}

class ScreeningFixture {
public:
    explicit ScreeningFixture(SimScenario scenario, SimServiceOptions options = autoConfirmOptions())
        : login_(std::move(scenario), std::move(options)), program_(login_.settings(), view_) {
        program_.startUp();
    }
    ScreeningFixture(const ScreeningFixture&) = delete;
    ScreeningFixture& operator=(const ScreeningFixture&) = delete;
    ~ScreeningFixture() { program_.shutdown(); }

    bool logIn() { return logInAndWait(program_) == LoginResult::loggedIn; }
    // The mass-message file, from UTF-8 lines joined by CR LF.
    void writeMassMessages(const std::string& utf8) {
        writeTextFile(login_.runDir() / "群发信息.txt", fromUtf8(utf8));
        loadMassMessages(program_.state());
    }
    void setOptions(const std::string& interval, const std::string& failurePause) {
        program_.state().updateScreeningOptions([&](ScreeningOptions& o) {
            o.sendInterval = interval;
            o.failurePause = failurePause;
        });
    }
    bool runToTheEnd() {
        startRunAndWait(program_);
        return eventually([this] { return !program_.screening().running(); });
    }

    ProgramState& state() { return program_.state(); }
    LoginFixture& login() { return login_; }
    SimWebService& service() { return login_.service(); }
    RecordingView& view() { return view_; }
    Program& program() { return program_; }
    Text resultOf(int row) { return state().friendRows().cell(row, ProgramState::kResultColumn); }
    Text userNameOf(int row) { return state().contacts().friendAt(static_cast<std::size_t>(row))->userName; }
    int rowOf(const std::string& userName) { return static_cast<int>(*state().contacts().findFriend(userName)); }
    std::vector<SimRequest> sends() { return login_.sent("/cgi-bin/mmwebwx-bin/webwxsendmsg"); }
    std::vector<SimRequest> remarks() { return login_.sent("/cgi-bin/mmwebwx-bin/webwxoplog"); }

private:
    LoginFixture login_;
    RecordingView view_;
    Program program_;
};

}  // namespace velmo::test
