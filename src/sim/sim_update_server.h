// The maker's update server: the update information file over plain HTTP,
// answered as the test sets it. Routed by path alone, so any host name mapped
// to the server's plain port reaches it.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "sim/sim_message.h"
#include "sim/sim_server.h"

namespace velmo {

inline constexpr std::string_view simUpdateHost = "update.velmo.test";

class SimUpdateServer {
public:
    static constexpr std::string_view infoPath = "/dirizi-va-vuvezi.txt";

    // The reply to every later request of the file; until set, it is not found.
    void setInfoReply(SimResponse reply);

    // Anything but the file over plain HTTP is not found.
    SimResponse handle(const SimRequest& request) const;
    // A handler for SimServer::setHandler; the update server must outlive the server's use of it.
    SimServer::Handler handler() const;

private:
    mutable std::mutex mutex_;
    std::optional<SimResponse> infoReply_;
};

}  // namespace velmo
