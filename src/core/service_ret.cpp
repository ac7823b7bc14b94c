/*
 * Reads the service's Ret number from a JSON reply, raw or already parsed, and tells a missing Ret
 * (success, 0) apart from an unusable reply (kRequestFailed).
 */
#include "core/service_ret.h"

#include <charconv>

#include "text/json_reader.h"

namespace velmo {

int serviceRet(std::string_view utf8Reply) { return serviceRet(JsonReader::fromUtf8(utf8Reply)); }

int serviceRet(const JsonReader& reply) {
    if (!reply.root().isObject()) return kRequestFailed;
    const JsonNode ret = reply["BaseResponse.Ret"];
    // An object without BaseResponse.Ret counts as success.
    if (!ret.exists()) return 0;
    const std::string_view digits = ret.rawUtf8();
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The raw value must be a whole int: "1101" gives 1101, while trailing characters or a value
    // beyond int's range give kRequestFailed.
    return error == std::errc() && end == digits.data() + digits.size() ? value : kRequestFailed;
}

}  // namespace velmo
