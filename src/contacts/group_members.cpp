/*
 * Reads group chats in two passes through askInBatches. readGroupDetails asks for each chat,
 * records its member count and collects the strangers. readGroupMembers then asks for each of
 * those strangers, together with the userName of the chat they came from, and keeps the cleaned
 * records. It therefore needs the strangers, and a group list whose order matches their indexes.
 * Each pass replaces the stored list only when askInBatches reports done, so a stopped pass leaves
 * the old list.
 */
#include "contacts/group_members.h"

#include <algorithm>

#include "contacts/contact_retrieval.h"
#include "core/contact_batches.h"
#include "core/main_view.h"
#include "core/program_state.h"
#include "core/reply_values.h"
#include "text/code_pages.h"
#include "text/json_reader.h"

namespace velmo {

void readGroupDetails(ProgramState& state, const WebClient& web, MainView& view) {
    // A copy, since the reply callback writes to the contacts while the items are built from it.
    const std::vector<ContactRecord> groups = state.contacts().groups();
    std::vector<std::string> items;
    items.reserve(groups.size());
    for (const ContactRecord& group : groups) items.push_back(batchContactItem(group.userName, {}));

    const Text selfUserName = state.session().selfUserName;
    std::vector<GroupStrangerEntry> strangers;
    const bool done = askInBatches(
        state, web, items, "", "qun-",
        [&view](std::size_t, std::size_t) {
            static const Text reading = fromUtf8("正在读取群聊信息…");
            view.setStatusText(StatusPart::message, reading);
        },
        [&](const JsonNode& chat) {
            const Text id = stripQuotes(chat["UserName"].raw());
            const JsonNode members = chat["MemberList"];
            const bool named = !stripQuotes(chat["NickName"].rawUtf8()).empty();
            // A chat without a nickname is recorded with 0 members, so the check below skips it.
            const int count = named ? static_cast<int>(members.size()) : 0;
            state.contacts().setGroupMemberCount(id, count);
            // The member count is stored even for a chat skipped here.
            if (count <= 2) return;
            const std::size_t groupIndex = state.contacts().findGroupIndex(id);
            const Text room = stripQuotes(chat["EncryChatRoomId"].raw());
            for (std::size_t i = 0; i < members.size(); ++i) {
                const JsonNode member = members.at(i);
                const Text userName = stripQuotes(member["UserName"].raw());
                // AttrStatus is compared as raw text, so only a member whose value is exactly "0"
                // is skipped.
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
        // An index of 0 wraps to the largest size_t and, like any index past the list, sends an
        // empty group name.
        const std::size_t at = stranger.groupIndex - 1;
        items.push_back(batchContactItem(stranger.userName, at < groups.size() ? groups[at].userName : Text()));
    }
    std::vector<ContactRecord> members;
    const bool done = askInBatches(
        state, web, items, "&pass_ticket=" + state.session().passTicket, "qun_ex-",
        [&](std::size_t last, std::size_t total) {
            view.setStatusText(StatusPart::message, progress + std::to_string(last) + "/" + std::to_string(total));
        },
        [&](const JsonNode& member) { members.push_back(readContactRecord(member)); });
    if (done) state.contacts().setGroupMembers(std::move(members));
    return done;
}

}  // namespace velmo
