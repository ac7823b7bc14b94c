// The web client's cookie text, shared by every thread that talks to the
// service. Reads, merges and the saved copy are serialised by one lock.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace velmo {

class CookieJar {
public:
    std::string text() const;
    void replace(std::string text);
    // Merges received cookies into the current text and returns the result.
    std::string merge(std::string received);
    // The copy in the log folder never holds cookie values in the clear. Written
    // only when it would change: the sync loop saves after every request.
    void saveMaskedCopy(const std::filesystem::path& path) const;

private:
    mutable std::mutex mutex_;
    std::string text_;
    mutable std::filesystem::path savedPath_;
    mutable std::string savedText_;  // what that file was given
};

// "a=1; b=2" -> "a=***; b=***": names stay readable for diagnosis, values do not.
std::string maskCookieValues(std::string_view cookieText);

}  // namespace velmo
