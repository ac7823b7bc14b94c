/*
 * Creates and empties the log folders through std::filesystem's error_code overloads, so no
 * failure throws and none is reported to the caller.
 */
#include "core/log_folders.h"

#include <system_error>

namespace velmo {
namespace {

void createPrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    // Owner-only rights replace the old ones whether the folder was just made or already existed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
}

void deleteFilesIn(const std::filesystem::path& folder) {
    std::error_code error;
    // When the folder cannot be opened, the error-code overload gives an end iterator and nothing
    // is deleted.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (!entry.is_directory(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace

void createLogFolders(const std::filesystem::path& logDir) {
    createPrivateFolder(logDir);
    createPrivateFolder(logDir / "sync");
}

void clearLogFolders(const std::filesystem::path& logDir) {
    deleteFilesIn(logDir);
    deleteFilesIn(logDir / "sync");
}

}  // namespace velmo
