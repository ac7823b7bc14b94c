// How long "at once" may take in a test. Sanitizers slow every thread several
// times over, and CI runs them on a busy two-core machine, so the bound grows
// with them; a hang still shows, as those waits last seconds.
#pragma once

#include <chrono>

#if defined(__has_feature)
#define VELMO_TEST_HAS_FEATURE(name) __has_feature(name)
#else
#define VELMO_TEST_HAS_FEATURE(name) 0
#endif

namespace velmo::test {

// GCC names the sanitizer with a macro, clang with a feature.
#if defined(__SANITIZE_THREAD__) || VELMO_TEST_HAS_FEATURE(thread_sanitizer)
inline constexpr int kSanitizerSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__) || VELMO_TEST_HAS_FEATURE(address_sanitizer)
inline constexpr int kSanitizerSlowdown = 2;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

constexpr std::chrono::milliseconds promptly(std::chrono::milliseconds bound) { return bound * kSanitizerSlowdown; }

}  // namespace velmo::test
