// Small random edits of a valid JSON reply: a byte replaced, put in or taken
// out, from the bytes that matter to a JSON parser, so that every kind of fault
// and of near miss turns up in every place.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace velmo::test {

inline constexpr std::string_view kJsonEditBytes = "{}[]:,\"\\ 0123456789-+.eEtrufalsn\x01\x7F\xC3\xA9";

// `reply` with one to `maxEdits` edits.
inline std::string editedJson(std::string reply, std::mt19937& random, int maxEdits) {
    for (int edits = 1 + static_cast<int>(random() % static_cast<unsigned>(maxEdits)); edits > 0; --edits) {
        const std::size_t at = random() % (reply.size() + 1);
        const char c = kJsonEditBytes[random() % kJsonEditBytes.size()];
        switch (random() % 3) {
            case 0:
                if (at < reply.size()) reply[at] = c;
                break;
            case 1: reply.insert(at, 1, c); break;
            default:
                if (at < reply.size()) reply.erase(at, 1);
        }
    }
    return reply;
}

}  // namespace velmo::test
