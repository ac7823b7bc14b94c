// The simulated service in a process of its own, so that the CPU time and the
// memory a benchmark reads from its own process are Velmo's alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace velmo::bench {

class ServiceProcess {
public:
    // Forks before the caller starts any thread: the child serves a demo
    // scenario of `friendCount` friends on loopback until this object goes;
    // the caller's process then trusts its CA and connects to it, as the tests do.
    explicit ServiceProcess(std::size_t friendCount);
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    ~ServiceProcess();

    const std::filesystem::path& caFile() const { return caFile_; }

private:
    pid_t child_ = -1;
    int keepAlive_ = -1;  // the child serves until it reads the end of this pipe
    std::filesystem::path caFile_;
};

}  // namespace velmo::bench
