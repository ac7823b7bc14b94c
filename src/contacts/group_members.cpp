#include "contacts/group_members.h"

#include <algorithm>

#include "contacts/contact_retrieval.h"
#include "core/body_template.h"
#include "core/main_view.h"
#include "core/program_state.h"
#include "core/reply_values.h"
#include "core/request_stamps.h"
#include "http/code_pages.h"
#include "http/json_reader.h"

namespace velmo {
namespace {

constexpr std::string_view kBatchTemplate =
    R"({"BaseRequest":{"Uin":#uin,"Sid":"#sid","Skey":"#skey","DeviceID":"#d"},"Count":#count,"List":[#list]})";
constexpr std::string_view kChatItem = R"({"UserName": "#qunid","EncryChatRoomId": ""})";
constexpr std::string_view kMemberItem = R"({"UserName": "#qunid","EncryChatRoomId": "#EncryChatRoomId"})";

std::string batchUrl(const SessionState& session) {
    return session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=" + timestampText();
}

// Posts the items in batches of 50; `readReply` gets each parsed reply's
// ContactList elements, as many as its Count says. False when stopped first.
template <class BeforeBatch, class ReadElement>
bool askInBatches(ProgramState& state, const WebClient& web, const std::vector<std::string>& items,
                  const std::string& urlSuffix, const std::string& traceName, BeforeBatch&& beforeBatch,
                  ReadElement&& readElement) {
    const SessionState session = state.session();
    for (std::size_t first = 0, batch = 1; first < items.size(); first += kBatchSize, ++batch) {
        const std::size_t last = std::min(items.size(), first + kBatchSize);
        beforeBatch(last, items.size());
        const std::string url = batchUrl(session) + urlSuffix;
        const std::string body =
            batchContactBody(session, {items.begin() + static_cast<std::ptrdiff_t>(first),
                                       items.begin() + static_cast<std::ptrdiff_t>(last)});
        const std::string reply = web.httpPostUtf8(url, body);
        if (web.stopToken().stop_requested()) return false;
        state.writeTrace(traceName + std::to_string(batch),
                         [&] { return url + "\r\n\r\n" + body + "\r\n\r\n" + WebClient::replyText(reply); });
        const auto json = JsonReader::fromUtf8(reply);
        const JsonNode list = json["ContactList"];
        const auto count = static_cast<std::size_t>(std::max(0, leadingNumber(json["Count"].rawUtf8())));
        for (std::size_t i = 0; i < std::min(count, list.size()); ++i) readElement(list.at(i));
    }
    return true;
}

std::string item(std::string_view itemTemplate, const Text& chatOrMember, const Text& room = {}) {
    return fillTemplate(itemTemplate, {{"#qunid", chatOrMember}, {"#EncryChatRoomId", room}});
}

}  // namespace

std::string batchContactBody(const SessionState& session, const std::vector<std::string>& items) {
    std::string list;
    for (const auto& one : items) list += (list.empty() ? "" : ",") + one;
    const std::string count = std::to_string(items.size());
    return fillTemplate(kBatchTemplate, {{"#uin", session.uin},
                                         {"#sid", session.sid},
                                         {"#skey", session.skey},
                                         {"#d", newDeviceId()},
                                         {"#count", count, true},
                                         {"#list", list, true}});
}

void readGroupDetails(ProgramState& state, const WebClient& web, MainView& view) {
    const std::vector<ContactRecord> groups = state.contacts().groups();
    std::vector<std::string> items;
    items.reserve(groups.size());
    for (const ContactRecord& group : groups) items.push_back(item(kChatItem, group.userName));

    const Text selfUserName = state.session().selfUserName;
    std::vector<GroupStrangerEntry> strangers;
    const bool done = askInBatches(
        state, web, items, "", "qun-",
        [&view](std::size_t, std::size_t) {
            static const Text reading = fromUtf8("正在读取群聊信息…");
            view.setStatusText(1, reading);
        },
        [&](const JsonNode& chat) {
            const Text id = stripQuotes(chat["UserName"].raw());
            const JsonNode members = chat["MemberList"];
            const bool named = !stripQuotes(chat["NickName"].rawUtf8()).empty();
            const int count = named ? static_cast<int>(members.size()) : 0;
            state.contacts().setGroupMemberCount(id, count);
            if (count <= 2) return;
            const std::size_t groupIndex = state.contacts().findGroupIndex(id);
            const Text room = stripQuotes(chat["EncryChatRoomId"].raw());
            for (std::size_t i = 0; i < members.size(); ++i) {
                const JsonNode member = members.at(i);
                const Text userName = stripQuotes(member["UserName"].raw());
                if (state.contacts().isSelfOrFriend(userName, selfUserName) || member["AttrStatus"].rawUtf8() == "0") {
                    continue;
                }
                strangers.push_back({userName, stripQuotes(member["NickName"].raw()), groupIndex, room});
            }
        });
    if (done) state.contacts().setStrangers(std::move(strangers));
}

bool readGroupMembers(ProgramState& state, MainView& view, const WebClient& web) {
    static const Text progress = fromUtf8("读取群成员信息进度:");
    const std::vector<GroupStrangerEntry> strangers = state.contacts().strangers();
    const std::vector<ContactRecord> groups = state.contacts().groups();
    std::vector<std::string> items;
    items.reserve(strangers.size());
    for (const GroupStrangerEntry& stranger : strangers) {
        const std::size_t at = stranger.groupIndex - 1;
        items.push_back(item(kMemberItem, stranger.userName, at < groups.size() ? groups[at].userName : Text()));
    }
    std::vector<ContactRecord> members;
    const bool done = askInBatches(
        state, web, items, "&pass_ticket=" + state.session().passTicket, "qun_ex-",
        [&](std::size_t last, std::size_t total) {
            view.setStatusText(1, progress + std::to_string(last) + "/" + std::to_string(total));
        },
        [&](const JsonNode& member) { members.push_back(readContactRecord(member)); });
    if (done) state.contacts().setGroupMembers(std::move(members));
    return done;
}

}  // namespace velmo
