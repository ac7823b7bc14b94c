/*
 * Works out where the program keeps its files and which hosts and login values it uses.
 * Environment variables come first, then the run folder's velmo.ini, then the built-in defaults.
 * The run folder is chosen first because the settings file is read from it.
 */
#include "core/run_settings.h"

#include <unistd.h>

#include <QStandardPaths>

#include <cstdlib>
#include <system_error>

#include "core/ini_file.h"

namespace velmo {
namespace {

// What "log.txt" must hold, byte for byte, to switch request tracing on.
constexpr const char* kBuiltInTracePassPhrase = "Velmo#Trace!2017-Jan22_qZ8r$wX4";

std::string environment(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset and gives the fallback.
    return value != nullptr && *value != '\0' ? std::string(value) : std::move(fallback);
}

// A setting from the environment, else from the settings file, else the value it has.
std::string loginSetting(const std::filesystem::path& file, const char* key, const char* variable, std::string value) {
    const std::string fromFile = readIniValue(file, "login", key);
    // A value in the file replaces the default, and the environment variable overrides both.
    return environment(variable, fromFile.empty() ? std::move(value) : fromFile);
}

}  // namespace

std::filesystem::path executableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Falls back to the working directory when /proc/self/exe cannot be read.
    return error ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path chooseRunDir(const RunDirSources& sources) {
    // An explicit VELMO_RUN_DIR always wins, even over an installed copy.
    if (!sources.variable.empty()) return sources.variable;
    // An installed copy never writes into the system's folder, not even when root, who may, runs it.
    const bool installed = sources.executableFolder == sources.installedBinDir;
    // The executable's folder is used when it is writable and is not the install folder, or when
    // there is no user data folder to go to.
    if ((sources.executableFolderWritable && !installed) || sources.userDataHome.empty()) {
        return sources.executableFolder;
    }
    const auto folder = sources.userDataHome / "velmo";
    std::error_code error;
    // Exports and cookie copies are the user's own: nobody else may read them.
    if (std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    return folder;
}

RunSettings RunSettings::fromEnvironment() {
    RunSettings settings;
    const auto folder = executableFolder();
    settings.runDir = chooseRunDir({
        .variable = environment("VELMO_RUN_DIR", ""),
        .executableFolder = folder,
        .executableFolderWritable = ::access(folder.c_str(), W_OK) == 0,
        .installedBinDir = VELMO_INSTALLED_BINDIR,
        .userDataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
    });
    // The defaults RunSettings already holds stay unless the variable is set.
    settings.loginHost = environment("VELMO_LOGIN_HOST", settings.loginHost);
    settings.webHost = environment("VELMO_WEB_HOST", settings.webHost);
    settings.updateHost = environment("VELMO_UPDATE_HOST", "");
    settings.transport = TransportSettings(environment("VELMO_CONNECT_TO", ""), environment("VELMO_CA_FILE", ""));
    settings.tracePassPhrase = environment("VELMO_TRACE_PASSPHRASE", kBuiltInTracePassPhrase);
    const std::string scale = environment("VELMO_TIME_SCALE", "1");
    char* end = nullptr;
    const double parsed = std::strtod(scale.c_str(), &end);
    // Text that is not a number, and zero or negative values, give 1.0. "0.5" gives 0.5.
    settings.timeScale = end != scale.c_str() && parsed > 0 ? parsed : 1.0;
    // Called after runDir is set, because the settings file lives in it.
    readLoginSettings(settings);
    return settings;
}

std::filesystem::path settingsFilePath(const RunSettings& settings) { return settings.runDir / "velmo.ini"; }

void readLoginSettings(RunSettings& settings) {
    const std::filesystem::path file = settingsFilePath(settings);
    settings.appId = loginSetting(file, "appid", "VELMO_APPID", settings.appId);
    settings.desktopLogin =
        loginSetting(file, "desktop_login", "VELMO_DESKTOP_LOGIN", settings.desktopLogin ? "1" : "0") != "0";
    settings.userAgent = loginSetting(file, "user_agent", "VELMO_USER_AGENT", settings.userAgent);
}

}  // namespace velmo
