// The routes the HTTP request engine's integration tests talk to: echoes,
// cookies in their real-world spellings, oversized heads, redirects, slow and
// broken replies. Routed by path alone, so any host name reaches them.
#pragma once

#include <string_view>

#include "sim/sim_control.h"
#include "sim/sim_message.h"

namespace velmo {

inline constexpr std::string_view engineTestHost = "engine.velmo.test";

// A SimServer::Handler.
SimResponse engineTestRoute(const SimRequest& request, const SimControl& control);

}  // namespace velmo
