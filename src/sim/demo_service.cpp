#include "sim/demo_service.h"

#include <cstdlib>
#include <system_error>

namespace velmo {
namespace {

std::filesystem::path makePrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmo-demo-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
}

}  // namespace

DemoService::DemoService()
    : service_(SimScenario::demo(), SimServiceOptions::demo()), caFolder_(makePrivateFolder()) {
    server_.setHandler(service_.handler());
    server_.setKeepAlive(true);
    const auto caFile = caFolder_ / "demo-ca.pem";
    server_.certificates().writeCaFile(caFile);
    // Read by the request engine for every request: trust this CA, reach these hosts here.
    ::setenv("VELMO_CA_FILE", caFile.c_str(), 1);
    ::setenv("VELMO_CONNECT_TO", server_.connectToSetting(service_.hostNames()).c_str(), 1);
    ::setenv("VELMO_LOGIN_HOST", service_.options().loginHost.c_str(), 1);
}

DemoService::~DemoService() {
    server_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(caFolder_, ignored);
}

}  // namespace velmo
