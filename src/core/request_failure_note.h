// What a user reads about a request that got no reply: the host and, in a few
// plain words, what went wrong, so the cause can be looked for on this machine
// (its network, a firewall, a proxy, its trusted certificates).
#pragma once

#include "http/request_engine.h"
#include "text/text_ops.h"

namespace velmo {

// "（HOST 无法连接）" and the like, to follow a failure's own text; "" when the request got a reply.
Text requestFailureNote(const RequestFailure& failure);

}  // namespace velmo
