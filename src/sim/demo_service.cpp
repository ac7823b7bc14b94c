/*
 * Owns a simulated web service and the loopback server that calls it. It writes the server's CA
 * certificate into a private temporary folder and hands out the settings that point a client at
 * both. Destruction stops the server before removing the folder.
 */
#include "sim/demo_service.h"

#include <system_error>

namespace velmo {
namespace {

std::filesystem::path makePrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmo-demo-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so on success the string names the
    // folder it made. On failure the path is empty.
    return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
}

}  // namespace

DemoService::DemoService()
    : service_(SimScenario::demo(), SimServiceOptions::demo()), caFolder_(makePrivateFolder()) {
    server_.setHandler(service_.handler());
    server_.setKeepAlive(true);
    server_.certificates().writeCaFile(caFolder_ / "demo-ca.pem");
}

std::vector<std::pair<std::string, std::string>> DemoService::settings() const {
    // Read by Velmo once at start: trust this CA, reach these hosts here.
    return {{"VELMO_CA_FILE", (caFolder_ / "demo-ca.pem").string()},
            {"VELMO_CONNECT_TO", server_.connectToSetting(service_.hostNames())},
            {"VELMO_LOGIN_HOST", service_.options().loginHost}};
}

DemoService::~DemoService() {
    server_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(caFolder_, ignored);
}

}  // namespace velmo
