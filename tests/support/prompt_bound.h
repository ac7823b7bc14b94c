// How long "at once" may take in a test. ThreadSanitizer slows every thread
// several times over, and CI runs it on a busy two-core machine, so the bound
// grows with it; a hang still shows, as those waits last seconds.
#pragma once

#include <chrono>

namespace velmo::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 5;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

constexpr std::chrono::milliseconds promptly(std::chrono::milliseconds bound) { return bound * kSanitizerSlowdown; }

}  // namespace velmo::test
