/*
 * Builds the push host URL from a web host URL by splitting the host into dot-separated labels and
 * rebuilding it from fixed labels.
 */
#include "session/push_host.h"

#include "text/text_ops.h"

namespace velmo {
namespace {

constexpr std::string_view kPushLabel = "webpush";
constexpr std::string_view kWebLabel = "wx";
constexpr std::string_view kInternationalWebLabel = "web";
constexpr std::string_view kDomesticDomainLabel = "qq";
constexpr std::string_view kDomesticDomain = "qq.com";
constexpr std::string_view kInternationalDomainLabel = "wechat";
constexpr std::string_view kInternationalDomain = "wechat.com";

}  // namespace

std::string derivePushUrl(std::string_view baseUrl) {
    const std::string webHost = replaceAll(baseUrl, "https://", "");
    const auto labels = splitText(webHost, ".");
    std::string pushUrl = "https://" + std::string(kPushLabel) + "." +
                          std::string(labels.front() == kInternationalWebLabel ? kInternationalWebLabel : kWebLabel);
    if (labels.size() != 3) return pushUrl;
    if (!labels[0].empty() && labels[0].back() >= '1' && labels[0].back() <= '9') pushUrl += labels[0].back();
    if (labels[1] == kDomesticDomainLabel) {
        pushUrl.append(".").append(kDomesticDomain);
    } else if (labels[1] == kInternationalDomainLabel) {
        pushUrl.append(".").append(kInternationalDomain);
    }
    return pushUrl;
}

}  // namespace velmo
