/*
 * Serves one reply, which the test can set or replace at any time, for the update information path
 * over plain HTTP, and answers 404 to everything else; the mutex keeps setting and answering
 * apart.
 */
#include "sim/sim_update_server.h"

#include <utility>

namespace velmo {

void SimUpdateServer::setInfoReply(SimResponse reply) {
    std::lock_guard lock(mutex_);
    infoReply_ = std::move(reply);
}

SimResponse SimUpdateServer::handle(const SimRequest& request) const {
    std::lock_guard lock(mutex_);
    if (request.tls || request.path != infoPath || !infoReply_) return simTextResponse(404, "not found");
    return *infoReply_;
}

SimServer::Handler SimUpdateServer::handler() const {
    return [this](const SimRequest& request, const SimControl&) { return handle(request); };
}

}  // namespace velmo
