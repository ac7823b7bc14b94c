// Which push host serves a web host's sync checks.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// "https://wx2.qq.com" -> "https://webpush.wx2.qq.com"; hosts of another
// shape get the push prefix alone.
std::string derivePushUrl(std::string_view baseUrl);

}  // namespace velmo
