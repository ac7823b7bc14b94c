// The simulated service for "--demo": started in this process on loopback with
// a certificate authority made now, and this process pointed at it, so the
// whole road can be tried without a WeChat account.
#pragma once

#include <filesystem>

#include "sim/sim_server.h"
#include "sim/sim_web_service.h"

namespace velmo {

class DemoService {
public:
    DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;
    ~DemoService();

    SimWebService& service() { return service_; }

private:
    SimWebService service_;  // outlives the server that calls it
    SimServer server_;
    std::filesystem::path caFolder_;
};

}  // namespace velmo
