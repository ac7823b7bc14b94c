/*
 * Builds the bodies the simulated service sends: JavaScript assignments for the login steps and
 * the sync check, XML for the login page, cookie dates, and JSON objects for the user, contacts,
 * messages and sync replies. The JSON builders add members in a fixed order, fill most of them
 * with constant zero or empty values, and nest the smaller builders inside the larger ones. For
 * example, simSyncReply embeds simBaseResponse, simSyncKeyJson and simUnchangedProfileJson. The
 * response helpers at the end wrap a body in a 200 reply with the matching Content-Type.
 */
#include "sim/sim_service_formats.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "sim/sim_pinyin.h"

namespace velmo {
namespace {

// Image paths used in HeadImgUrl values: people and the user's own profile get the first, group
// chats the second.
constexpr std::string_view iconPath = "/cgi-bin/mmwebwx-bin/webwxgeticon";
constexpr std::string_view groupIconPath = "/cgi-bin/mmwebwx-bin/webwxgetheadimg";

// Standard base64 with '=' padding: every 3 input bytes become 4 characters, and a final group of
// 1 or 2 bytes is zero-filled and padded. "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives
// "TQ==".
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Reserves the exact output length: 4 input bytes need 2 groups, which is 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Casting through unsigned char stops bytes above 0x7F from sign-extending into the upper
        // bits.
        std::uint32_t triple = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1) triple |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2) triple |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out += alphabet[(triple >> 18) & 0x3F];
        out += alphabet[(triple >> 12) & 0x3F];
        out += left > 1 ? alphabet[(triple >> 6) & 0x3F] : '=';
        out += left > 2 ? alphabet[triple & 0x3F] : '=';
    }
    return out;
}

// A group chat's URL uses the other path and an empty skey; every other contact carries the given
// skey.
std::string headImgUrl(const SimContact& contact, std::string_view skey) {
    if (contact.kind == SimContactKind::groupChat) {
        return std::string(groupIconPath) + "?seq=" + std::to_string(contact.headImgSeq) +
               "&username=" + contact.userName + "&skey=";
    }
    return std::string(iconPath) + "?seq=" + std::to_string(contact.headImgSeq) + "&username=" + contact.userName +
           "&skey=" + std::string(skey);
}

// Official accounts get a fixed prefix and group chats nothing. People and strangers get the first
// three bytes of their alias, fewer if the alias is shorter.
std::string keyWordOf(const SimContact& contact) {
    switch (contact.kind) {
        case SimContactKind::officialAccount: return "gh_";
        case SimContactKind::groupChat: return {};
        case SimContactKind::person:
        case SimContactKind::stranger: break;
    }
    return contact.alias.substr(0, 3);
}

// The nickname and AttrStatus come from the own profile when the member is the user, otherwise
// from the scenario's contacts. A member found in neither keeps an empty nickname and 0.
SimJson memberJson(const SimGroupMember& member, const SimScenario& people) {
    SimJson json = SimJson::object();
    std::string nickName;
    std::int64_t attrStatus = 0;
    if (member.userName == people.self.userName) {
        nickName = people.self.nickName;
        attrStatus = 235621;
    } else if (const SimContact* person = people.find(member.userName)) {
        nickName = person->nickName;
        attrStatus = person->attrStatus;
    }
    // Only UserName, NickName, AttrStatus and DisplayName vary; the pinyin fields and KeyWord stay
    // empty for members.
    json.add("Uin", 0)
        .add("UserName", member.userName)
        .add("NickName", nickName)
        .add("AttrStatus", attrStatus)
        .add("PYInitial", "")
        .add("PYQuanPin", "")
        .add("RemarkPYInitial", "")
        .add("RemarkPYQuanPin", "")
        .add("MemberStatus", 0)
        .add("DisplayName", member.displayName)
        .add("KeyWord", "");
    return json;
}

// The members every contact object has, in the service's order, with the
// values `contact` gives; group chats and people differ only in their values.
SimJson contactObject(const SimContact& contact, std::string_view imageUrl, SimJson memberList,
                      std::int64_t memberCount, std::string_view ownerUin, std::string_view encryChatRoomId) {
    // Pinyin is derived here from the nickname and the remark name, so callers never supply it.
    const SimPinyin name = simPinyin(contact.nickName);
    const SimPinyin remark = simPinyin(contact.remarkName);
    const bool group = contact.kind == SimContactKind::groupChat;
    SimJson json = SimJson::object();
    // OwnerUin is 0 when ownerUin is empty, otherwise its numeric value; stoll throws if the
    // string is not a number. Statues is 1 for every group chat, while IsOwner is 1 only for a
    // group the user owns.
    json.add("Uin", 0)
        .add("UserName", contact.userName)
        .add("NickName", contact.nickName)
        .addUrl("HeadImgUrl", imageUrl)
        .add("ContactFlag", contact.contactFlag)
        .add("MemberCount", memberCount)
        .add("MemberList", std::move(memberList))
        .add("RemarkName", contact.remarkName)
        .add("HideInputBarFlag", 0)
        .add("Sex", contact.sex)
        .add("Signature", contact.signature)
        .add("VerifyFlag", contact.verifyFlag)
        .add("OwnerUin", ownerUin.empty() ? SimJson::number(0) : SimJson::number(std::stoll(std::string(ownerUin))))
        .add("PYInitial", name.initials)
        .add("PYQuanPin", name.full)
        .add("RemarkPYInitial", remark.initials)
        .add("RemarkPYQuanPin", remark.full)
        .add("StarFriend", contact.starFriend)
        .add("AppAccountFlag", 0)
        .add("Statues", group ? 1 : 0)
        .add("AttrStatus", contact.attrStatus)
        .add("Province", contact.province)
        .add("City", contact.city)
        .add("Alias", contact.alias)
        .add("SnsFlag", contact.snsFlag)
        .add("UniFriend", 0)
        .add("DisplayName", "")
        .add("ChatRoomId", 0)
        .add("KeyWord", keyWordOf(contact))
        .add("EncryChatRoomId", encryChatRoomId)
        .add("IsOwner", group && contact.ownedBySelf ? 1 : 0);
    return json;
}

}  // namespace

std::string simJsLoginReply(std::string_view uuid) {
    // The uuid is placed between double quotes exactly as given.
    return "window.QRLogin.code = 200; window.QRLogin.uuid = \"" + std::string(uuid) + "\";";
}

std::string simJsLoginError(int code, std::string_view message) {
    return "window.QRLogin.code = " + std::to_string(code) + "; window.QRLogin.error = \"" + std::string(message) +
           "\";";
}

// Waiting is code 408 in the simLoginCodeReply form: "window.code=408;".
std::string simLoginWaitingReply() { return simLoginCodeReply(408); }

std::string simLoginScannedReply(std::string_view avatarJpeg) {
    // The avatar travels inline as a base64 data URL between single quotes.
    return "window.code=201;window.userAvatar = 'data:img/jpg;base64," + base64(avatarJpeg) + "';";
}

std::string simLoginConfirmedReply(std::string_view redirectUrl) {
    // A newline separates the code from the redirect URL.
    return "window.code=200;\nwindow.redirect_uri=\"" + std::string(redirectUrl) + "\";";
}

std::string simLoginCodeReply(int code) { return "window.code=" + std::to_string(code) + ";"; }

std::string simSyncCheckReply(std::string_view retcode, std::string_view selector) {
    // For example, retcode "0" and selector "0" give window.synccheck={retcode:"0",selector:"0"}.
    return "window.synccheck={retcode:\"" + std::string(retcode) + "\",selector:\"" + std::string(selector) + "\"}";
}

std::string simLoginPageXml(const SimLoginPageValues& values) {
    // The session values go in the order skey, wxsid from `sid`, wxuin from `uin`, then
    // pass_ticket; ret is always 0 in this reply.
    return "<error><ret>0</ret><message></message><skey>" + values.skey + "</skey><wxsid>" + values.sid +
           "</wxsid><wxuin>" + values.uin + "</wxuin><pass_ticket>" + values.passTicket +
           "</pass_ticket><isgrayscale>1</isgrayscale></error>";
}

std::string simLoginPageError(int ret, std::string_view message) {
    // The error form carries only ret and message, with none of the session elements.
    return "<error><ret>" + std::to_string(ret) + "</ret><message>" + std::string(message) + "</message></error>";
}

// Dash-separated cookie date: 0 gives "Thu, 01-Jan-1970 00:00:00 GMT".
std::string simCookieDate(std::int64_t unixSeconds) {
    // By hand: strftime would follow the process locale, which Qt sets from the environment.
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    // gmtime_r works in UTC and is reentrant, so the local time zone and other threads play no
    // part.
    gmtime_r(&time, &parts);
    // The usual result is 29 characters, well within 40.
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d-%s-%04d %02d:%02d:%02d GMT",
                  days[static_cast<std::size_t>(parts.tm_wday)], parts.tm_mday,
                  months[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text;
}

// Gives the Ret/ErrMsg pair that the reply builders below nest as BaseResponse.
SimJson simBaseResponse(int ret, std::string_view errMsg) {
    SimJson json = SimJson::object();
    json.add("Ret", ret).add("ErrMsg", errMsg);
    return json;
}

// Count is the number of pairs, and List follows the key's iteration order; an empty key gives
// Count 0 and an empty List.
SimJson simSyncKeyJson(const SimSyncKey& key) {
    SimJson list = SimJson::array();
    for (const auto& [name, value] : key) {
        SimJson pair = SimJson::object();
        pair.add("Key", name).add("Val", value);
        list.push(std::move(pair));
    }
    SimJson json = SimJson::object();
    json.add("Count", static_cast<std::int64_t>(key.size())).add("List", std::move(list));
    return json;
}

SimJson simUserJson(const SimProfile& self, std::string_view skey) {
    SimJson json = SimJson::object();
    // Uin is the numeric value of self.uin and stoll throws on a non-number, which is why the
    // error reply below sets uin to "0".
    json.add("Uin", SimJson::number(std::stoll(self.uin)))
        .add("UserName", self.userName)
        .add("NickName", self.nickName)
        .addUrl("HeadImgUrl", std::string(iconPath) + "?seq=" + std::to_string(self.headImgSeq) +
                                  "&username=" + self.userName + "&skey=" + std::string(skey))
        .add("RemarkName", "")
        .add("PYInitial", "")
        .add("PYQuanPin", "")
        .add("RemarkPYInitial", "")
        .add("RemarkPYQuanPin", "")
        .add("HideInputBarFlag", 0)
        .add("StarFriend", 0)
        .add("Sex", self.sex)
        .add("Signature", self.signature)
        .add("AppAccountFlag", 0)
        .add("VerifyFlag", 0)
        .add("ContactFlag", 0)
        .add("WebWxPluginSwitch", 0)
        .add("HeadImgFlag", 1)
        .add("SnsFlag", 17);
    return json;
}

// Members are listed only when the view asks for them, names a scenario to look them up in and the
// contact is a group chat; otherwise MemberCount stays 0.
SimJson simContactJson(const SimContact& contact, const SimContactView& view) {
    SimJson members = SimJson::array();
    std::int64_t memberCount = 0;
    if (view.withMembers && view.people != nullptr && contact.kind == SimContactKind::groupChat) {
        for (const SimGroupMember& member : contact.members) members.push(memberJson(member, *view.people));
        memberCount = static_cast<std::int64_t>(contact.members.size());
    }
    // `detailed` does not need view.people: a group requested with members but no scenario still
    // gets EncryChatRoomId, and OwnerUin if the user owns it, with an empty member list.
    const bool detailed = view.withMembers && contact.kind == SimContactKind::groupChat;
    return contactObject(contact, headImgUrl(contact, view.skey), std::move(members), memberCount,
                         detailed && contact.ownedBySelf ? view.selfUin : std::string_view(),
                         detailed ? std::string_view(contact.encryChatRoomId) : std::string_view());
}

// MemberCount counts only the contacts on this page; Seq is nextSeq passed through unchanged.
SimJson simContactPageJson(std::span<const SimContact> contacts, const SimContactView& view, std::int64_t nextSeq) {
    SimJson members = SimJson::array();
    for (const SimContact& contact : contacts) members.push(simContactJson(contact, view));
    SimJson reply = SimJson::object();
    reply.add("BaseResponse", simBaseResponse(0))
        .add("MemberCount", static_cast<std::int64_t>(contacts.size()))
        .add("MemberList", std::move(members))
        .add("Seq", nextSeq);
    return reply;
}

SimJson simMemberDetailsJson(const SimContact& person, std::string_view skey, std::string_view chatRoomId) {
    // The image URL uses seq 0 and adds the chat room id. The object itself has no members, owner
    // or encrypted room id.
    const std::string imageUrl = std::string(iconPath) + "?seq=0&username=" + person.userName +
                                 "&skey=" + std::string(skey) + "&chatroomid=" + std::string(chatRoomId);
    return contactObject(person, imageUrl, SimJson::array(), 0, {}, {});
}

SimJson simFileHelperJson(std::string_view skey) {
    SimContact helper;
    // As an official account the helper gets the fixed KeyWord prefix and the person icon path;
    // the view sets only skey.
    helper.kind = SimContactKind::officialAccount;
    helper.userName = "filehelper";
    helper.nickName = "文件传输助手";
    helper.contactFlag = 3;
    helper.headImgSeq = 0;
    return simContactJson(helper, {.skey = skey});
}

SimJson simMessageJson(const SimChatMessage& message) {
    // Every member not taken from `message` is a constant zero or empty value, including the
    // nested RecommendInfo and AppInfo objects.
    SimJson recommend = SimJson::object();
    recommend.add("UserName", "")
        .add("NickName", "")
        .add("QQNum", 0)
        .add("Province", "")
        .add("City", "")
        .add("Content", "")
        .add("Signature", "")
        .add("Alias", "")
        .add("Scene", 0)
        .add("VerifyFlag", 0)
        .add("AttrStatus", 0)
        .add("Sex", 0)
        .add("Ticket", "")
        .add("OpCode", 0);
    SimJson appInfo = SimJson::object();
    appInfo.add("AppID", "").add("Type", 0);

    SimJson json = SimJson::object();
    json.add("MsgId", message.msgId)
        .add("FromUserName", message.fromUserName)
        .add("ToUserName", message.toUserName)
        .add("MsgType", message.msgType)
        .add("Content", message.content)
        .add("Status", message.status)
        .add("ImgStatus", 1)
        .add("CreateTime", message.createTime)
        .add("VoiceLength", 0)
        .add("PlayLength", 0)
        .add("FileName", "")
        .add("FileSize", "")
        .add("MediaId", "")
        .add("Url", "")
        .add("AppMsgType", 0)
        .add("StatusNotifyCode", message.statusNotifyCode)
        .add("StatusNotifyUserName", message.statusNotifyUserName)
        .add("RecommendInfo", std::move(recommend))
        .add("ForwardFlag", 0)
        .add("AppInfo", std::move(appInfo))
        .add("HasProductId", 0)
        .add("Ticket", "")
        .add("ImgHeight", 0)
        .add("ImgWidth", 0)
        .add("SubMsgType", 0)
        .add("NewMsgId", message.newMsgId)
        .add("OriContent", "")
        .add("EncryFileName", "");
    return json;
}

// A profile block with every field zero or empty; the name, email and mobile fields are wrapped as
// {"Buff": ""} objects.
SimJson simUnchangedProfileJson() {
    const auto buffer = [] {
        SimJson json = SimJson::object();
        json.add("Buff", "");
        return json;
    };
    SimJson json = SimJson::object();
    json.add("BitFlag", 0)
        .add("UserName", buffer())
        .add("NickName", buffer())
        .add("BindUin", 0)
        .add("BindEmail", buffer())
        .add("BindMobile", buffer())
        .add("Status", 0)
        .add("Sex", 0)
        .add("PersonalCard", 0)
        .add("Alias", "")
        .add("HeadImgUpdateFlag", 0)
        .add("HeadImgUrl", "")
        .add("Signature", "");
    return json;
}

// AddMsgCount is taken from the array before the array moves into AddMsgList. The modified,
// deleted and member lists are always empty, and ContinueFlag is 0.
SimJson simSyncReply(int ret, SimJson addedMessages, const SimSyncKey& syncKey, const SimSyncKey& syncCheckKey) {
    SimJson json = SimJson::object();
    json.add("BaseResponse", simBaseResponse(ret))
        .add("AddMsgCount", static_cast<std::int64_t>(addedMessages.size()))
        .add("AddMsgList", std::move(addedMessages))
        .add("ModContactCount", 0)
        .add("ModContactList", SimJson::array())
        .add("DelContactCount", 0)
        .add("DelContactList", SimJson::array())
        .add("ModChatRoomMemberCount", 0)
        .add("ModChatRoomMemberList", SimJson::array())
        .add("Profile", simUnchangedProfileJson())
        .add("ContinueFlag", 0)
        .add("SyncKey", simSyncKeyJson(syncKey))
        .add("SKey", "")
        .add("SyncCheckKey", simSyncKeyJson(syncCheckKey));
    return json;
}

SimJson simJsonErrorReply(std::string_view path, int ret) {
    // The reply's shape is picked by path suffix. Sync gets a full sync reply with empty keys, and
    // init gets an empty profile with empty lists. The contact and send endpoints get their own
    // members, empty, and any other path gets BaseResponse alone.
    if (path.ends_with("/webwxsync")) return simSyncReply(ret, SimJson::array(), {}, {});
    SimJson json = SimJson::object();
    json.add("BaseResponse", simBaseResponse(ret));
    if (path.ends_with("/webwxinit")) {
        SimProfile nobody;
        // uin "0" gives simUserJson's stoll a number to parse.
        nobody.uin = "0";
        json.add("Count", 0)
            .add("ContactList", SimJson::array())
            .add("SyncKey", simSyncKeyJson({}))
            .add("User", simUserJson(nobody, ""))
            .add("ChatSet", "")
            .add("SKey", "")
            .add("ClientVersion", 0)
            .add("SystemTime", 0)
            .add("GrayScale", 0)
            .add("InviteStartCount", 0)
            .add("MPSubscribeMsgCount", 0)
            .add("MPSubscribeMsgList", SimJson::array())
            .add("ClickReportInterval", 0);
    } else if (path.ends_with("/webwxgetcontact")) {
        json.add("MemberCount", 0).add("MemberList", SimJson::array()).add("Seq", 0);
    } else if (path.ends_with("/webwxbatchgetcontact")) {
        json.add("Count", 0).add("ContactList", SimJson::array());
    } else if (path.ends_with("/webwxsendmsg")) {
        json.add("MsgID", "").add("LocalID", "");
    }
    return json;
}

// JavaScript replies are marked no-cache. JSON goes out as UTF-8 text/plain, and JPEG replies
// allow caching for 86400 seconds, one day.
SimResponse simJavaScriptResponse(std::string body) {
    SimResponse response = simTextResponse(200, std::move(body));
    response.headers = {{"Content-Type", "text/javascript"}, {"Cache-Control", "no-cache"}};
    return response;
}

SimResponse simJsonResponse(const SimJson& json) {
    SimResponse response = simTextResponse(200, json.write());
    response.headers = {{"Content-Type", "text/plain; charset=UTF-8"}};
    return response;
}

SimResponse simPlainResponse(std::string body) {
    SimResponse response = simTextResponse(200, std::move(body));
    response.headers = {{"Content-Type", "text/plain"}};
    return response;
}

SimResponse simJpegResponse(std::string jpeg) {
    SimResponse response = simTextResponse(200, std::move(jpeg));
    response.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=86400"}};
    return response;
}

}  // namespace velmo
