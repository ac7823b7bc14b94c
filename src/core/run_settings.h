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

}  // namespace velmo
