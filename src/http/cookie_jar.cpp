/*
 * Guards the shared cookie text with one mutex, so reads, replacements, merges and the masked log
 * copy never see a half-changed value. merge hands the stored text by reference to mergeCookies,
 * which rewrites it in place, so text() afterwards returns the merged jar.
 */
#include "http/cookie_jar.h"

#include "http/cookies.h"
#include "text/text_files.h"
#include "text/text_ops.h"

namespace velmo {

std::string CookieJar::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void CookieJar::replace(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::string CookieJar::merge(std::string received) {
    std::lock_guard lock(mutex_);
    return mergeCookies(text_, received);
}

void CookieJar::saveMaskedCopy(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    std::string masked = maskCookieValues(text_);
    // The log folder is emptied at login and log-out, so a file saved before may be gone.
    if (path == savedPath_ && masked == savedText_ && std::filesystem::exists(path)) return;
    // A failed write leaves the remembered path and text as they were, so the next call tries
    // again.
    if (!writeTextFile(path, masked, FileAccess::ownerOnly)) return;
    savedPath_ = path;
    savedText_ = std::move(masked);
}

std::string maskCookieValues(std::string_view cookieText) {
    std::string masked;
    const auto items = splitText(cookieText, ";");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto item = items[i];
        const auto eq = item.find('=');
        // An item without '=' is kept whole and unmasked: "a=1;b" becomes "a=***;b".
        masked.append(item.substr(0, eq));
        if (eq != std::string_view::npos) masked.append("=***");
        if (i + 1 < items.size()) masked.append(";");
    }
    return masked;
}

}  // namespace velmo
