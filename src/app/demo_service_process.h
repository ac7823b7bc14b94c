// "--demo": the simulated service, velmo-demo-service, started beside Velmo in a
// process of its own, and this process pointed at it. The service program
// holds the TLS server and the certificate authority; Velmo itself carries
// neither. The service ends with this object, or with Velmo, however it ends.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace velmo {

// velmo-demo-service beside this program (a build) or in ../libexec/velmo/ (installed); empty when neither.
std::filesystem::path demoServiceProgram();

class DemoServiceProcess {
public:
    // Starts `program` and sets its settings in this process's environment; exits the
    // program with a message when the service cannot be started.
    explicit DemoServiceProcess(const std::filesystem::path& program);
    DemoServiceProcess(const DemoServiceProcess&) = delete;
    DemoServiceProcess& operator=(const DemoServiceProcess&) = delete;
    ~DemoServiceProcess();

private:
    pid_t child_ = -1;
    int keepAlive_ = -1;  // the service serves until this closes
};

}  // namespace velmo
