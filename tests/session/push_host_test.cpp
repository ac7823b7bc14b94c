/*
 * Checks derivePushUrl, which builds the push URL from the web host's URL by putting a webpush
 * label in front of the host.
 */
#include "session/push_host.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(DerivePushUrl, FollowsTheLabelsOfTheWebHost) {
    struct Case {
        const char* baseUrl;
        const char* pushUrl;
    };
    // Numbered labels 1 to 9 are kept, a zero-numbered label loses its digit, and web2 on the
    // second domain becomes wx2. Any host outside the known forms, including an empty URL or one
    // with an extra leading label, falls back to a fixed push URL with no domain part.
    for (const auto& c : {
             Case{"https://wx.qq.com", "https://webpush.wx.qq.com"},
             Case{"https://wx2.qq.com", "https://webpush.wx2.qq.com"},
             Case{"https://wx8.qq.com", "https://webpush.wx8.qq.com"},
             Case{"https://wx0.qq.com", "https://webpush.wx.qq.com"},
             Case{"https://web.wechat.com", "https://webpush.web.wechat.com"},
             Case{"https://web2.wechat.com", "https://webpush.wx2.wechat.com"},
             Case{"https://wx.example.com", "https://webpush.wx"},
             Case{"https://qq.com", "https://webpush.wx"},
             Case{"https://web", "https://webpush.web"},
             Case{"https://a.wx.qq.com", "https://webpush.wx"},
             Case{"", "https://webpush.wx"},
         }) {
        EXPECT_EQ(derivePushUrl(c.baseUrl), c.pushUrl) << c.baseUrl;
    }
}

}  // namespace
}  // namespace velmo
