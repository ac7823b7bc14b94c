// What a benchmark reads about its own process: CPU time and memory.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velmo::bench {

inline double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
inline double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// The largest resident set so far, in MB.
inline double peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The resident set now, in MB.
inline double residentMemoryMb() {
    double kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmRSS:", 6) == 0) kilobytes = std::atof(line + 6);
        }
        std::fclose(status);
    }
    return kilobytes / 1024.0;
}

// What another process holds in memory now, in MB: all its resident pages, and
// of those its anonymous ones (heap, stacks, data it wrote), which no other
// process shares and the system cannot drop; zeros when it cannot be read.
struct ProcessMemory {
    double residentMb = 0;
    double anonymousMb = 0;
};
inline ProcessMemory memoryOf(long pid) {
    ProcessMemory memory;
    const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
    if (FILE* rollup = std::fopen(path.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, rollup) != nullptr) {
            if (std::strncmp(line, "Rss:", 4) == 0) memory.residentMb = std::atof(line + 4) / 1024.0;
            if (std::strncmp(line, "Anonymous:", 10) == 0) memory.anonymousMb = std::atof(line + 10) / 1024.0;
        }
        std::fclose(rollup);
    }
    return memory;
}

}  // namespace velmo::bench
