// The simulated service for "--demo": started on loopback with a certificate
// authority made now. Its settings point a Velmo at it, so the whole road can
// be tried without a WeChat account.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_server.h"
#include "sim/sim_web_service.h"

namespace velmo {

class DemoService {
public:
    DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;
    ~DemoService();

    // The environment settings, name and value, under which Velmo's requests trust this service and reach it.
    std::vector<std::pair<std::string, std::string>> settings() const;

private:
    SimWebService service_;  // outlives the server that calls it
    SimServer server_;
    std::filesystem::path caFolder_;
};

}  // namespace velmo
