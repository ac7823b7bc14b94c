/*
 * Handles whole-file writes through POSIX calls and reads through ifstream. replaceTextFile writes
 * a sibling ".tmp" file through writeTextFile and renames it over the target. On either failure it
 * removes the temporary file and reports the error. readTextFile passes readFileBytes' result
 * through textFromBytes.
 */
#include "http/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace velmo {

bool writeTextFile(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // An existing file keeps its old mode on open; private files must not.
    bool ok = access == FileAccess::normal || ::fchmod(fd, mode) == 0;
    // A partial write resumes at `done`. A write that returns 0 counts as a failure, so the loop
    // cannot spin.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed even after a failed write, and a failing close fails the whole
    // write.
    return ::close(fd) == 0 && ok;
}

std::error_code replaceTextFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // errno is cleared first, so a failure that set none is reported as EIO.
    errno = 0;
    if (!writeTextFile(temporary, bytes)) {
        const std::error_code error(errno != 0 ? errno : EIO, std::generic_category());
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return error;
}

Bytes readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Text readTextFile(const std::filesystem::path& path) { return textFromBytes(readFileBytes(path)); }

}  // namespace velmo
