#include "contacts/contact_retrieval.h"

#include <bitset>
#include <string>
#include <unordered_set>

#include "contacts/contact_page.h"
#include "core/contact_fields.h"
#include "core/main_view.h"
#include "core/program_state.h"
#include "core/request_stamps.h"
#include "core/wait.h"
#include "text/code_pages.h"
#include "text/json_reader.h"

namespace velmo {
namespace {

// A reply this short (or "null") is the service not being ready: fetch again.
constexpr std::size_t kShortestContactReply = 100;

// "正在读取联系人（第N页）…"
Text pageStatusText(int pageNumber) {
    static const Text before = fromUtf8("正在读取联系人（第");
    static const Text after = fromUtf8("页）…");
    return before + std::to_string(pageNumber) + after;
}

// "读取联系人失败：服务回答 Ret N，列表保持原样"
Text refusedText(const std::string& ret) {
    static const Text before = fromUtf8("读取联系人失败：服务回答 Ret ");
    static const Text after = fromUtf8("，好友列表保持原样");
    return before + ret + after;
}

// A page the service gives twice would list its friends twice, and the run would
// send them their text twice: the first of each UserName stays.
void dropRepeatedFriends(PackedContacts& friends) {
    std::unordered_set<std::string_view> seen;
    std::vector<std::uint32_t> kept;
    kept.reserve(friends.size());
    for (std::uint32_t i = 0; i < friends.size(); ++i) {
        if (seen.insert(friends.shownText(i, ContactField::userName)).second) kept.push_back(i);
    }
    if (kept.size() != friends.size()) friends.reorder(kept);
}

void dropRepeatedGroups(std::vector<ContactRecord>& groups) {
    std::unordered_set<Text> seen;
    std::erase_if(groups, [&seen](const ContactRecord& group) { return !seen.insert(group.userName).second; });
}

std::string contactUrl(const SessionState& session, const Text& seq) {
    return session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxgetcontact?r=" + timestampText() + "&seq=" + seq +
           "&skey=" + session.skey;
}

}  // namespace

ContactRecord readContactRecord(const JsonNode& member) {
    ContactValues sent{};
    std::bitset<kContactFieldCount> found;
    member.forEachChild([&](const JsonNode& child) {
        const auto field = contactFieldNamed(child.key());
        // The first member of a name with a scalar value counts.
        if (!field || found[static_cast<std::size_t>(*field)] || child.isObject() || child.isArray()) return;
        found.set(static_cast<std::size_t>(*field));
        sent[static_cast<std::size_t>(*field)] = sentValue(child.rawUtf8());
    });
    return cleanContactRecord(sent);
}

bool loadContacts(ProgramState& state, const WebClient& web, MainView& view) {
    const auto& stop = web.stopToken();
    const SessionState session = state.session();
    ContactPageReader reader;
    ContactPage contacts;
    Text seq = "0";
    std::unordered_set<Text> seenSeqs;
    for (int pageNumber = 1;; ++pageNumber) {
        view.setStatusText(StatusPart::message, pageStatusText(pageNumber));
        for (bool firstTry = true, isJson = false; !isJson; firstTry = false) {
            if (!waitFor(firstTry ? 1000 : 4000, stop)) return false;
            const std::string url = contactUrl(session, seq);
            std::string reply = web.httpGetUtf8(url);
            // "null", a short reply or one that is not JSON: the service is not ready, so ask again.
            if (reply == "null" || WebClient::replyTextShorterThan(reply, kShortestContactReply)) continue;
            state.writeTrace("6-" + std::to_string(pageNumber),
                             [&] { return url + "\r\n\r\n" + WebClient::replyText(reply); });
            isJson = reader.read(reply, contacts);
        }
        // An error reply (an expired session's is long enough to pass) is no list: the old lists stay.
        if (!contacts.ret.empty() && contacts.ret != "0") {
            view.setStatusText(StatusPart::message, refusedText(contacts.ret));
            return false;
        }
        // Also ends a reply without Seq, and a service that names a page it gave already.
        if (contacts.seq.size() < 2 || !seenSeqs.insert(contacts.seq).second) break;
        seq = contacts.seq;
    }
    dropRepeatedFriends(contacts.friends);
    dropRepeatedGroups(contacts.groups);
    contacts.friends.shrinkToFit();
    state.contacts().replace(std::move(contacts.friends), std::move(contacts.groups));
    return true;
}

}  // namespace velmo
