/*
 * Starts a session after the login: webwxinit is posted with the session's uin and sid, the reply
 * gives the user's own profile and the sync key. The icon is fetched, the main view's captions are
 * filled, and the sync key is stored in two forms, one for URL queries and one for JSON bodies.
 */
#include "session/session_init.h"

#include <algorithm>
#include <charconv>

#include "core/body_template.h"
#include "core/main_view.h"
#include "core/program_state.h"
#include "core/reply_values.h"
#include "core/request_stamps.h"
#include "text/code_pages.h"
#include "text/json_reader.h"
#include "http/request_engine.h"

namespace velmo {
namespace {

// The #-names are replaced by fillTemplate with the session's values and a new device id.
constexpr std::string_view kInitTemplate = R"({"BaseRequest":{"Uin":"#uin","Sid":"#sid","Skey":"#skey","DeviceID":"#d"}})";
constexpr std::string_view kSyncKeyItem = R"({"Key": #k,"Val": #v})";

// All three forms are written in one update so the sync loop never sees them from different
// replies.
void storeSyncKey(ProgramState& state, const SyncKeyForms& forms) {
    state.updateSession([&forms](SessionState& s) {
        s.syncKeyQuery = forms.query;
        s.syncKeyList = forms.list;
        s.syncKeyCount = forms.count;
    });
}

}  // namespace

JsonReader initSession(ProgramState& state, const WebClient& web) {
    const SessionState session = state.session();
    // The page sends an empty Skey here although the skey is already known.
    const std::string body =
        fillTemplate(kInitTemplate, {{"#uin", session.uin}, {"#sid", session.sid}, {"#skey", ""}, {"#d", newDeviceId()}});
    const std::string url = session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxinit?r=" + timestampText();
    const Text reply = web.httpPostText(url, body);
    // A stopped request yields an empty reader, and no trace is written.
    if (web.stopToken().stop_requested()) return JsonReader::fromText({});
    state.writeTrace("5", reply);
    state.writeTrace("5++", [&] { return url + "\r\n\r\n" + state.cookieJar().text() + "\r\n\r\n" + body; });
    return JsonReader::fromText(reply);
}

void readSelfProfile(ProgramState& state, const WebClient& web, MainView& view, const JsonReader& reply) {
    const SessionState session = state.session();
    // Quotes are removed from the raw JSON values; the sex code is turned into words by sexText.
    const Text nickName = removeQuotes(reply["User.NickName"].raw());
    const Text userName = removeQuotes(reply["User.UserName"].raw());
    const Text sex = sexText(removeQuotes(reply["User.Sex"].raw()));
    state.updateSession([&](SessionState& s) {
        s.selfNickName = nickName;
        s.selfUserName = userName;
        s.selfSex = sex;
    });

    const std::string iconUrl = session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxgeticon?username=" + userName +
                                "&skey=" + session.skey + "&type=big";
    // The icon goes with the client's cookie jar, transport and stop token.
    const HttpReply icon = HttpRequestEngine({.url = iconUrl, .cookies = &web.jar()}, web.transport(), web.stopToken());
    if (web.stopToken().stop_requested()) return;
    state.updateSession([&icon](SessionState& s) { s.selfHeadImage = icon.body; });
    view.setHeadImage(icon.body);
    view.setCaption(Caption::标签_微信名称, fromUtf8("微信名称：") + nickName);
    view.setCaption(Caption::标签_我的性别, fromUtf8("我的性别：") + sex);
    view.setCaption(Caption::标签_登录状态, fromUtf8("登录状态：已登录"));
}

SyncKeyForms syncKeyForms(const JsonReader& reply) {
    const JsonNode list = reply["SyncKey.List"];
    const std::string countText = reply["SyncKey.Count"].raw();
    std::size_t declared = 0;
    std::from_chars(countText.data(), countText.data() + countText.size(), declared);
    // Only as many pairs as both the list holds and Count declares are used; a missing or
    // unreadable Count gives 0 pairs and count "0".
    const std::size_t used = std::min(list.size(), declared);

    SyncKeyForms forms{.count = std::to_string(used)};
    for (std::size_t i = 0; i < used; ++i) {
        const std::string key = list.at(i)["Key"].raw();
        const std::string value = list.at(i)["Val"].raw();
        if (i > 0) {
            // Example: pairs 1/10 and 2/20 give the query "1_10%7C2_20", with %7C the escaped '|',
            // and the list {"Key": 1,"Val": 10},{"Key": 2,"Val": 20}.
            forms.query += "%7C";
            forms.list += ",";
        }
        forms.query.append(key).append("_").append(value);
        forms.list += replaceAll(replaceAll(kSyncKeyItem, "#k", key), "#v", value);
    }
    return forms;
}

void readSyncKey(ProgramState& state, const JsonReader& reply) { storeSyncKey(state, syncKeyForms(reply)); }

void readSyncKeyIfValid(ProgramState& state, const JsonReader& reply) {
    const SyncKeyForms forms = syncKeyForms(reply);
    // A reply without a usable sync key leaves the stored one in place.
    if (forms.count != "0") storeSyncKey(state, forms);
}

}  // namespace velmo
