#include "app/update_check.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string_view>

#include "core/main_view.h"
#include "core/program_state.h"
#include "core/program_version.h"
#include "core/run_settings.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "http/request_engine.h"

namespace velmo {
namespace {

constexpr const char* kInfoPath = "/dirizi-va-vuvezi.txt";
// Start-up waits for the check, and the file is a few bytes: a host slower
// than this is as good as unreachable.
constexpr std::chrono::milliseconds kInfoTimeLimit{3000};
constexpr int kAttempts = 3;
constexpr int kAttemptPauseMs = 200;
constexpr int kLowestVersion = 1000;  // anything less is no answer
constexpr int kUpdaterHeadStartMs = 200;
constexpr const char* kUpdater = "update";
constexpr const char* kUpdaterArgument = "vvzw1";

}  // namespace

std::string updateInfoUrl(const std::string& host) { return "http://" + host + kInfoPath; }

Text fetchUpdateInfo(const std::string& url, std::stop_token stop) {
    return textFromBytes(HttpRequestEngine({.url = url, .timeLimit = kInfoTimeLimit}, std::move(stop)).body);
}

int fetchLatestVersion(const std::string& url, std::stop_token stop) {
    int latest = 0;
    for (int attempt = 0; attempt < kAttempts && latest < kLowestVersion; ++attempt) {
        const Text info = fetchUpdateInfo(url, stop);
        latest = leadingNumber(std::string_view(info).substr(0, info.find("\r\n")));
        if (latest < kLowestVersion && !waitFor(kAttemptPauseMs, stop)) break;
    }
    return latest;
}

bool offerUpdate(const RunSettings& settings, MainView& view, int latest) {
    if (latest <= kUpdateNumber) return false;
    if (!view.askOkCancel(fromUtf8("有新版本,是否更新?"))) return false;
    // Whether the updater could start is not examined: the program ends either way.
    QProcess::startDetached(QString::fromStdString((settings.runDir / kUpdater).string()),
                            QStringList{QString::fromLatin1(kUpdaterArgument)});
    return true;
}

std::chrono::milliseconds updaterHeadStart() {
    return std::chrono::milliseconds(static_cast<long long>(kUpdaterHeadStartMs * timeScale()));
}

}  // namespace velmo
