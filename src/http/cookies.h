// The program's own cookie handling: received cookies are collected from the
// raw response headers and merged into one flat "name=value;" text that is
// sent to every host of the service. Attributes are never kept.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

std::string cookieName(std::string_view item);
std::string cookieValue(std::string_view item);

// Rewrites every "Set-Cookie" (any letter case) in `rawHeaders` as "Set-Cookie"
// and returns the received cookie items joined by "; ".
std::string collectSetCookies(std::string& rawHeaders);

// Merges `received` into `jar` (both lose their spaces in place): a known name
// takes the new value at its old place, a new name is appended, and cookies
// that are empty or "deleted" vanish. Returns the new jar text.
std::string mergeCookies(std::string& jar, std::string& received);

}  // namespace velmo
