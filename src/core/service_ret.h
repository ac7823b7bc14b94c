// The service's verdict on a request: "BaseResponse" -> "Ret" of its JSON reply.
#pragma once

#include <string_view>

namespace velmo {

class JsonReader;

// A request that could not be made, or whose reply is empty or not a JSON
// object: a failure to try again, never a success.
inline constexpr int kRequestFailed = -1;
// The service's Ret codes (and synccheck retcodes) that Velmo answers.
inline constexpr int kRetLoggedOutOnPhone = 1100;
inline constexpr int kRetLoggedInElsewhere = 1101;
inline constexpr int kRetSessionInvalid = 1102;
inline constexpr int kRetTooFrequent = 1205;

// The Ret of a reply in the service's UTF-8; 0 when a JSON object has none.
int serviceRet(std::string_view utf8Reply);
// The same of a reply already parsed.
int serviceRet(const JsonReader& reply);

}  // namespace velmo
