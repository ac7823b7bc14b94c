// A simulated service for the request engine: a server on loopback, and the
// transport settings under which requests trust its CA and reach the named
// hosts there.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "http/transport_settings.h"
#include "sim/sim_server.h"
#include "support/temp_dir.h"

namespace velmo::test {

class SimEnvironment {
public:
    explicit SimEnvironment(const std::vector<std::string>& hosts)
        : caFile_(writeCa()), connectTo_(server_.connectToSetting(hosts)), transport_(connectTo_, caFile_) {
        // As the real service does, so the program's requests run over kept connections.
        server_.setKeepAlive(true);
    }

    SimServer& server() { return server_; }
    const std::string& caFile() const { return caFile_; }
    const std::string& connectTo() const { return connectTo_; }
    // One value for every request of the test, so that they share one trust store as the program's do.
    const TransportSettings& transport() const { return transport_; }
    // The same settings for Velmo started as a child process, which reads them from its environment at start.
    std::map<std::string, std::string> variables() const {
        return {{"VELMO_CA_FILE", caFile_}, {"VELMO_CONNECT_TO", connectTo_}};
    }

private:
    std::string writeCa() {
        const auto path = dir_.path() / "ca.pem";
        server_.certificates().writeCaFile(path);
        return path.string();
    }

    TempDir dir_;
    SimServer server_;
    std::string caFile_;
    std::string connectTo_;
    TransportSettings transport_;
};

}  // namespace velmo::test
