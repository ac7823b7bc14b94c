// Everything a test or an unusual setup may change, read once from the environment.
#pragma once

#include <filesystem>
#include <string>

namespace velmo {

struct RunSettings {
    std::filesystem::path runDir;  // log folder, settings, texts, exports
    std::string loginHost = "login.weixin.qq.com";
    std::string webHost = "wx.qq.com";
    std::string updateHost;  // empty: no update check
    std::string tracePassPhrase;
    double timeScale = 1.0;

    static RunSettings fromEnvironment();
};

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
