#include "text/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace velmo {
namespace {

// Distinct from any name a user gives a file, so the start-up clean-up removes only Velmo's own.
constexpr std::string_view kTemporarySuffix = ".velmo-tmp";
// Far longer than any write takes, so another copy of Velmo starting in the same folder leaves it alone.
constexpr auto kStaleAfter = std::chrono::minutes(10);

std::error_code lastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

std::error_code writeAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Writes the bytes to a new file and flushes them to the disk before it is closed.
std::error_code writeFlushed(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    std::error_code error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    return error;
}

// Makes a rename in the folder last through a power cut. A folder that cannot be
// opened or synced (some file systems) still holds the rename, so that is no error.
void flushFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeTextFile(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // An existing file keeps its old mode on open; private files must not.
    const bool ok = (access == FileAccess::normal || ::fchmod(fd, mode) == 0) && !writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

std::error_code replaceTextFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += kTemporarySuffix;
    std::error_code error = writeFlushed(temporary, bytes);
    if (!error) std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    flushFolder(path.parent_path());
    return {};
}

std::error_code tryWritingIn(const std::filesystem::path& folder) {
    // Named as a temporary file, so one left by a kill goes with the stale ones.
    std::filesystem::path probe = folder / ("write-check-" + std::to_string(::getpid()));
    probe += kTemporarySuffix;
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    ::close(fd);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return {};
}

void removeStaleTemporaryFiles(const std::filesystem::path& folder) {
    const auto staleBefore = std::filesystem::file_time_type::clock::now() - kStaleAfter;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (!entry.path().native().ends_with(kTemporarySuffix) || !entry.is_regular_file(ignored)) continue;
        const auto written = entry.last_write_time(ignored);
        if (!ignored && written < staleBefore) std::filesystem::remove(entry.path(), ignored);
    }
}

Bytes readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Text readTextFile(const std::filesystem::path& path) { return textFromBytes(readFileBytes(path)); }

}  // namespace velmo
