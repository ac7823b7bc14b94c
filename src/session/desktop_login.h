// The desktop client's way in. Many accounts are refused on the web page's way
// (the redirect page answers ret 1203); the same login page, asked for with
// "mod=desktop" and fetched with the desktop client's headers, lets them in.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

struct RunSettings;

// jslogin's redirect_uri: the default web host's login page, percent-encoded as a whole,
// with "?mod=desktop" when the settings take the desktop way in.
std::string loginPageRedirectUri(const RunSettings& settings);

// The header lines the redirect page of `webHost` is fetched with on the desktop way in,
// in the place of the usual Accept and Referer lines.
std::string desktopLoginHeaders(std::string_view webHost);

}  // namespace velmo
