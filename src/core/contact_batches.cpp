/*
 * Builds webwxbatchgetcontact requests. batchContactItem fills one list item, and batchContactBody
 * joins the items with commas into the batch template alongside the session's credentials and a
 * fresh device ID. batchContactUrl appends a timestamp to the session's base URL.
 */
#include "core/contact_batches.h"

#include "core/body_template.h"
#include "core/request_stamps.h"

namespace velmo {
namespace {

constexpr std::string_view kBatchTemplate =
    R"({"BaseRequest":{"Uin":#uin,"Sid":"#sid","Skey":"#skey","DeviceID":"#d"},"Count":#count,"List":[#list]})";
// With an empty room this is the item that names a group chat, byte for byte.
constexpr std::string_view kItemTemplate = R"({"UserName": "#qunid","EncryChatRoomId": "#EncryChatRoomId"})";

}  // namespace

std::string batchContactBody(const SessionState& session, const std::vector<std::string>& items) {
    std::string list;
    // Items go in as JSON without escaping, since each one is an already-filled item. No items
    // gives "List":[] with Count 0.
    for (const auto& one : items) list += (list.empty() ? "" : ",") + one;
    const std::string count = std::to_string(items.size());
    return fillTemplate(kBatchTemplate, {{"#uin", session.uin},
                                         {"#sid", session.sid},
                                         {"#skey", session.skey},
                                         {"#d", newDeviceId()},
                                         {"#count", count, true},
                                         {"#list", list, true}});
}

std::string batchContactUrl(const SessionState& session) {
    return session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=" + timestampText();
}

std::string batchContactItem(const Text& userName, const Text& room) {
    // The user name and room are JSON-escaped as they are inserted.
    return fillTemplate(kItemTemplate, {{"#qunid", userName}, {"#EncryChatRoomId", room}});
}

}  // namespace velmo
