// The update check at start-up: asks the maker's update server for the latest
// version number and, when it is newer, offers the update. On consent the
// updater next to the program takes over; the caller then ends this process.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "text/text_ops.h"

namespace velmo {

class MainView;
struct RunSettings;

// "http://" + host + "/dirizi-va-vuvezi.txt".
std::string updateInfoUrl(const std::string& host);

// One plain GET of the update information file: its bytes as they are, up to the first zero byte; "" on failure.
Text fetchUpdateInfo(const std::string& url, std::stop_token stop = {});

// The number on the file's first line once it reads 1000 or more; after three
// attempts that read less, what the last one read (0 when nothing).
int fetchLatestVersion(const std::string& url, std::stop_token stop = {});

// GUI thread. With `latest` newer than this version, offers the update. True when the user took it and
// the updater has been started: the program must end, after giving the updater `updaterHeadStart()`.
bool offerUpdate(const RunSettings& settings, MainView& view, int latest);
std::chrono::milliseconds updaterHeadStart();

}  // namespace velmo
