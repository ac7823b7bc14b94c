// Points the request engine at a simulated service: a server on loopback, its
// CA trusted through VELMO_CA_FILE and the named hosts mapped through
// VELMO_CONNECT_TO. The variables are restored when the environment ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_server.h"
#include "support/temp_dir.h"

namespace velmo::test {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class SimEnvironment {
public:
    explicit SimEnvironment(const std::vector<std::string>& hosts)
        : caFile_(writeCa()),
          trust_("VELMO_CA_FILE", caFile_),
          connectTo_("VELMO_CONNECT_TO", server_.connectToSetting(hosts)) {
        // As the real service does, so the program's requests run over kept connections.
        server_.setKeepAlive(true);
    }

    SimServer& server() { return server_; }
    const std::string& caFile() const { return caFile_; }

private:
    std::string writeCa() {
        const auto path = dir_.path() / "ca.pem";
        server_.certificates().writeCaFile(path);
        return path.string();
    }

    TempDir dir_;
    SimServer server_;
    std::string caFile_;
    ScopedEnvironment trust_;
    ScopedEnvironment connectTo_;
};

}  // namespace velmo::test
