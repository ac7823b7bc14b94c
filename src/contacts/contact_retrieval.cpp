#include "contacts/contact_retrieval.h"

#include <string>
#include <unordered_set>

#include "core/emoji_markup.h"
#include "core/program_state.h"
#include "core/reply_values.h"
#include "core/request_stamps.h"
#include "core/wait.h"
#include "http/json_reader.h"

namespace velmo {
namespace {

// A reply this short (or "null") is the service not being ready: fetch again.
constexpr std::size_t kShortestContactReply = 100;

std::string contactUrl(const SessionState& session, const Text& seq) {
    return session.baseUrl + "/cgi-bin/mmwebwx-bin/webwxgetcontact?r=" + timestampText() + "&seq=" + seq +
           "&skey=" + session.skey;
}

}  // namespace

ContactRecord cleanContactRecord(ContactRecord record) {
    // Emoji first: the markup's own quotes are escaped ones, which quote removal would break.
    replaceEmojiMarkup(record.nickName);
    replaceEmojiMarkup(record.signature);
    std::erase(record.userName, '"');
    std::erase(record.nickName, '"');
    record.headImgUrl = stripQuotes(record.headImgUrl);
    for (Text* field : {&record.alias, &record.sex, &record.province, &record.signature, &record.remarkName,
                        &record.pyInitial, &record.remarkPyInitial, &record.encryChatRoomId}) {
        std::erase(*field, '"');
    }
    record.sex = sexText(record.sex);
    return record;
}

ContactRecord readContactRecord(const JsonNode& member) {
    ContactRecord record;
    member.forEachChild([&record](const JsonNode& field) {
        const std::string_view key = field.key();
        Text* target = key == "UserName"          ? &record.userName
                       : key == "NickName"        ? &record.nickName
                       : key == "HeadImgUrl"      ? &record.headImgUrl
                       : key == "Alias"           ? &record.alias
                       : key == "Sex"             ? &record.sex
                       : key == "Province"        ? &record.province
                       : key == "Signature"       ? &record.signature
                       : key == "RemarkName"      ? &record.remarkName
                       : key == "PYInitial"       ? &record.pyInitial
                       : key == "RemarkPYInitial" ? &record.remarkPyInitial
                       : key == "EncryChatRoomId" ? &record.encryChatRoomId
                                                  : nullptr;
        // The first member of a name counts, as with every lookup.
        if (target != nullptr && target->empty()) *target = field.raw();
    });
    record.headImgUrl = replaceAll(record.headImgUrl, "\\/", "/");
    return cleanContactRecord(std::move(record));
}

ContactPage readContactPage(std::string_view utf8Reply) {
    const auto json = JsonReader::fromUtf8(utf8Reply);
    ContactPage page{.isJson = json.valid()};
    const JsonNode members = json["MemberList"];
    page.friends.reserve(members.size());
    members.forEachChild([&page](const JsonNode& member) {
        const bool isFriend = removeQuotes(member["AttrStatus"].raw()).size() > 1;
        const bool isGroup = member["HeadImgUrl"].raw().find("webwxgetheadimg") != Text::npos;
        if (!isFriend && !isGroup) return;
        if (isFriend && isGroup) page.groups.push_back(readContactRecord(member));
        (isFriend ? page.friends : page.groups).push_back(readContactRecord(member));
    });
    page.seq = json["Seq"].raw();
    return page;
}

bool loadContacts(ProgramState& state, const WebClient& web) {
    const auto& stop = web.stopToken();
    const SessionState session = state.session();
    std::vector<ContactRecord> friends;
    std::vector<ContactRecord> groups;
    Text seq = "0";
    std::unordered_set<Text> seenSeqs;
    for (int pageNumber = 1;; ++pageNumber) {
        ContactPage page;
        for (bool firstTry = true; !page.isJson; firstTry = false) {
            if (!waitWithEvents(firstTry ? 1000 : 4000, stop)) return false;
            const std::string url = contactUrl(session, seq);
            const std::string reply = web.httpGetUtf8(url);
            // "null", a short reply or one that is not JSON: the service is not ready, so ask again.
            if (reply == "null" || WebClient::replyTextShorterThan(reply, kShortestContactReply)) continue;
            state.writeTrace("6-" + std::to_string(pageNumber),
                             [&] { return url + "\r\n\r\n" + WebClient::replyText(reply); });
            page = readContactPage(reply);
        }
        std::move(page.friends.begin(), page.friends.end(), std::back_inserter(friends));
        std::move(page.groups.begin(), page.groups.end(), std::back_inserter(groups));
        // Also ends a reply without Seq, and a service that names a page it gave already.
        if (page.seq.size() < 2 || !seenSeqs.insert(page.seq).second) break;
        seq = page.seq;
    }
    state.contacts().replace(std::move(friends), std::move(groups));
    return true;
}

}  // namespace velmo
