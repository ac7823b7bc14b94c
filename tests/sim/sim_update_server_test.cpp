#include "sim/sim_update_server.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

SimRequest get(bool tls, std::string path) {
    SimRequest request;
    request.tls = tls;
    request.method = "GET";
    request.path = std::move(path);
    request.host = std::string(simUpdateHost);
    return request;
}

// The update tests rely on the file being there over plain HTTP only, so that
// a client asking over HTTPS or for another name finds nothing.
TEST(SimUpdateServer, ServesTheSetFileOverPlainHttpOnly) {
    SimUpdateServer server;
    const std::string info(SimUpdateServer::infoPath);
    EXPECT_EQ(server.handle(get(false, info)).status, 404) << "before it is set";

    server.setInfoReply(simTextResponse(200, "9013\r\nnotes"));
    struct Case {
        const char* what;
        SimRequest request;
        int status;
        std::string body;
    };
    for (const auto& c : {Case{"the file", get(false, info), 200, "9013\r\nnotes"},
                          Case{"the file over HTTPS", get(true, info), 404, "not found"},
                          Case{"another file", get(false, info + ".bak"), 404, "not found"}}) {
        const SimResponse reply = server.handle(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.body, c.body) << c.what;
    }
}

}  // namespace
}  // namespace velmo
