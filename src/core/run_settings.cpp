#include "core/run_settings.h"

#include <cstdlib>
#include <system_error>

namespace velmo {
namespace {

// What "log.txt" must hold, byte for byte, to switch request tracing on.
constexpr const char* kBuiltInTracePassPhrase = "Velmo#Trace!2017-Jan22_qZ8r$wX4";

std::string environment(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::move(fallback);
}

}  // namespace

std::filesystem::path executableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

RunSettings RunSettings::fromEnvironment() {
    RunSettings settings;
    settings.runDir = environment("VELMO_RUN_DIR", executableFolder().string());
    settings.loginHost = environment("VELMO_LOGIN_HOST", settings.loginHost);
    settings.webHost = environment("VELMO_WEB_HOST", settings.webHost);
    settings.updateHost = environment("VELMO_UPDATE_HOST", "");
    settings.tracePassPhrase = environment("VELMO_TRACE_PASSPHRASE", kBuiltInTracePassPhrase);
    const std::string scale = environment("VELMO_TIME_SCALE", "1");
    char* end = nullptr;
    const double parsed = std::strtod(scale.c_str(), &end);
    settings.timeScale = end != scale.c_str() && parsed > 0 ? parsed : 1.0;
    return settings;
}

}  // namespace velmo
