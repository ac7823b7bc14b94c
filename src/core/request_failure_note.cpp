/*
 * Turns a failure's kind into a few Chinese words and wraps them, with the host, in full-width
 * parentheses.
 */
#include "core/request_failure_note.h"

#include <string_view>

#include "text/code_pages.h"

namespace velmo {
namespace {

std::string_view wordsFor(RequestFailureKind kind) {
    switch (kind) {
        case RequestFailureKind::none: break;
        case RequestFailureKind::cannotConnect: return "无法连接";
        case RequestFailureKind::timedOut: return "连接超时";
        case RequestFailureKind::badCertificate: return "证书无效";
        case RequestFailureKind::connectionLost: return "连接中断";
        case RequestFailureKind::other: return "请求失败";
    }
    // Reached for none: the empty result makes requestFailureNote return an empty note.
    return {};
}

}  // namespace

Text requestFailureNote(const RequestFailure& failure) {
    const std::string_view words = wordsFor(failure.kind);
    if (words.empty()) return {};
    // For host "h" with timedOut this gives "（h 连接超时）", converted from UTF-8.
    return fromUtf8("（" + failure.host + " " + std::string(words) + "）");
}

}  // namespace velmo
