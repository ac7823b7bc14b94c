// Everything a test or an unusual setup may change, read once from the environment.
#pragma once

#include <filesystem>
#include <string>

#include "http/request_headers.h"
#include "http/transport_settings.h"

namespace velmo {

struct RunSettings {
    std::filesystem::path runDir;  // log folder, settings, texts, exports
    std::string loginHost = "login.weixin.qq.com";
    std::string webHost = "wx.qq.com";
    std::string updateHost;  // empty: no update check
    TransportSettings transport;
    // How the login presents itself. The defaults are what the service takes today; the older
    // values (the appid "tt830u90s0p54dsxvs", the plain web way in, an old browser's agent) stay choosable.
    std::string appId = "wx782c26e4c19acffb";
    bool desktopLogin = true;  // the desktop client's way in, which accounts refused on the web page take
    std::string userAgent{kDefaultUserAgent};
    std::string tracePassPhrase;
    double timeScale = 1.0;

    // The environment wins over the settings file "velmo.ini" of the run directory, which wins over the defaults.
    static RunSettings fromEnvironment();
};

// The settings file, "velmo.ini" in the run directory: INI lines, each value the whole rest of its line.
std::filesystem::path settingsFilePath(const RunSettings& settings);

// Reads the login's settings from the settings file's [login] section ("appid", "desktop_login" as 1 or 0,
// "user_agent") and then from VELMO_APPID, VELMO_DESKTOP_LOGIN and VELMO_USER_AGENT.
void readLoginSettings(RunSettings& settings);

// The folder of the running executable.
std::filesystem::path executableFolder();

// What decides the run directory.
struct RunDirSources {
    std::filesystem::path variable;  // VELMO_RUN_DIR; empty when unset
    std::filesystem::path executableFolder;
    bool executableFolderWritable = false;
    std::filesystem::path installedBinDir;  // where an install puts the executable
    std::filesystem::path userDataHome;     // the XDG data home, e.g. ~/.local/share
};

// VELMO_RUN_DIR when set; else the executable's folder, so a copy built or unpacked anywhere keeps
// its files beside itself; else, for an installed copy or a folder Velmo may not write, "velmo"
// under the user's data home, created owner-only when missing.
std::filesystem::path chooseRunDir(const RunDirSources& sources);

}  // namespace velmo
