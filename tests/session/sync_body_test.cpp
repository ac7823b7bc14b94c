/*
 * Tests the two text helpers the sync loop builds its requests from. percentEncode keeps only
 * ASCII letters, digits, '-' and '.' and turns every other byte into an uppercase %XX escape.
 * buildSyncBody writes the session's credentials, sync key and counter into the webwxsync JSON
 * body.
 */
#include <gtest/gtest.h>

#include "core/program_state.h"
#include "session/sync_loop.h"

namespace velmo {
namespace {

TEST(PercentEncode, KeepsOnlyUnreservedLettersDigitsHyphensAndDots) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // '@' (0x40) becomes %40 and '_' becomes %5F; bytes above 0x7F, spaces and '~' are escaped as
    // well, and an empty input stays empty.
    for (const auto& c : {Case{"@crypt_8a1b-2.c", "%40crypt%5F8a1b-2.c"}, Case{"a/b+c=d", "a%2Fb%2Bc%3Dd"},
                          Case{"\xD6\xD0", "%D6%D0"}, Case{" ~", "%20%7E"}, Case{"", ""}}) {
        EXPECT_EQ(percentEncode(c.text), c.expected) << c.text;
    }
}

TEST(BuildSyncBody, FillsTheTemplate) {
    SessionState session;
    session.uin = "1234567890";
    session.sid = "sid-1";
    session.skey = "@crypt_ab_cd";
    session.syncCounter = 1700000000123;
    session.syncKeyCount = "2";
    session.syncKeyList = R"({"Key": 1,"Val": 100},{"Key": 2,"Val": 200})";
    const std::string body = buildSyncBody(session);
    // The device ID is random, so the 16 characters after the 13-character `"DeviceID": "` key are
    // cut out and spliced back into the expected text; only its leading 'e' is checked.
    const std::string deviceId = body.substr(body.find("\"DeviceID\": \"") + 13, 16);
    // Uin, Count and rr appear unquoted as JSON numbers, Sid and Skey stay unescaped strings, and
    // the key list is inserted verbatim between the List brackets.
    EXPECT_EQ(body, R"({"BaseRequest": {"Uin": 1234567890,"Sid": "sid-1","Skey": "@crypt_ab_cd","DeviceID": ")" +
                        deviceId +
                        R"("},"SyncKey": {"Count": 2,"List": [{"Key": 1,"Val": 100},{"Key": 2,"Val": 200}]},"rr": 1700000000123})");
    EXPECT_EQ(deviceId[0], 'e');
}

}  // namespace
}  // namespace velmo
