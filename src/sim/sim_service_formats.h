// The byte formats of the web service's replies, apart from the service's
// logic: the JavaScript snippets of the login host and the push host, the
// XML of the login page, and the JSON objects for users, contacts, group
// members and messages as the service spells them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_json_writer.h"
#include "sim/sim_message.h"
#include "sim/sim_scenario.h"

namespace velmo {

// One message of a webwxsync AddMsgList, in the service's words.
struct SimChatMessage {
    std::string msgId;  // 19 digits
    std::int64_t newMsgId = 0;
    std::string fromUserName;
    std::string toUserName;
    int msgType = 1;  // 1 text, 51 status notification, 10000 system notice
    std::string content;
    int status = 3;
    std::int64_t createTime = 0;  // Unix seconds
    int statusNotifyCode = 0;
    std::string statusNotifyUserName;
};

using SimSyncKey = std::vector<std::pair<int, std::int64_t>>;

// --- login host and push host ----------------------------------------------
std::string simJsLoginReply(std::string_view uuid);
std::string simJsLoginError(int code, std::string_view message);
std::string simLoginWaitingReply();                             // 408
std::string simLoginScannedReply(std::string_view avatarJpeg);  // 201 with the avatar as a data URL
std::string simLoginConfirmedReply(std::string_view redirectUrl);
std::string simLoginCodeReply(int code);  // "window.code=N;"
std::string simSyncCheckReply(std::string_view retcode, std::string_view selector);

// --- the login page --------------------------------------------------------
struct SimLoginPageValues {
    std::string skey;
    std::string sid;
    std::string uin;
    std::string passTicket;  // as it goes into the page, percent escapes included
};
std::string simLoginPageXml(const SimLoginPageValues& values);
std::string simLoginPageError(int ret, std::string_view message);
// "Fri, 05-May-2017 07:53:36 GMT", the way the service dates its cookies.
std::string simCookieDate(std::int64_t unixSeconds);

// --- JSON pieces -------------------------------------------------------------
SimJson simBaseResponse(int ret, std::string_view errMsg = "");
SimJson simSyncKeyJson(const SimSyncKey& key);

// The own profile, as webwxinit's User.
SimJson simUserJson(const SimProfile& self, std::string_view skey);

// A contact as webwxgetcontact and webwxinit list it; a group chat's members
// are listed only when `withMembers` (webwxinit and webwxbatchgetcontact do,
// webwxgetcontact does not).
struct SimContactView {
    std::string_view skey;
    std::string_view selfUin;
    bool withMembers = false;
    const SimScenario* people = nullptr;  // names the members; required with withMembers
};
SimJson simContactJson(const SimContact& contact, const SimContactView& view);
// A webwxgetcontact page holding `contacts`, and the Seq that names the next page (0 after the last).
SimJson simContactPageJson(std::span<const SimContact> contacts, const SimContactView& view, std::int64_t nextSeq);

// A group member's own details, asked for with the chat's id.
SimJson simMemberDetailsJson(const SimContact& person, std::string_view skey, std::string_view chatRoomId);

// The file transfer helper, which every account has as a recent chat.
SimJson simFileHelperJson(std::string_view skey);

SimJson simMessageJson(const SimChatMessage& message);

// webwxsync's Profile when nothing about the user changed.
SimJson simUnchangedProfileJson();

// A whole webwxsync reply: the new messages, nothing else changed. The error
// reply is the same with no messages and empty keys.
SimJson simSyncReply(int ret, SimJson addedMessages, const SimSyncKey& syncKey, const SimSyncKey& syncCheckKey);

// --- the error replies of each JSON endpoint -----------------------------------
// The skeleton the service sends with a failing Ret: every member a client
// might read is there, empty.
SimJson simJsonErrorReply(std::string_view path, int ret);

// --- HTTP replies --------------------------------------------------------------
SimResponse simJavaScriptResponse(std::string body);
SimResponse simJsonResponse(const SimJson& json);
SimResponse simPlainResponse(std::string body);
SimResponse simJpegResponse(std::string jpeg);

}  // namespace velmo
