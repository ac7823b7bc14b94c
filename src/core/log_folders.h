// The log folder under the run directory: trace files, the QR picture and the
// cookie copy. Owner-only, since it holds session traffic.
#pragma once

#include <filesystem>

namespace velmo {

// Creates "log" and "log/sync"; an existing folder is no error.
void createLogFolders(const std::filesystem::path& logDir);
// Deletes the files of "log" and "log/sync"; sub-folders stay, undeletable files are skipped.
void clearLogFolders(const std::filesystem::path& logDir);

}  // namespace velmo
