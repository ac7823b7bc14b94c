// Reading the contact list from webwxgetcontact, page by page, into friends
// and group chats.
#pragma once

#include <stop_token>
#include <string_view>
#include <vector>

#include "core/contact_record.h"

namespace velmo {

class JsonNode;
class ProgramState;
class WebClient;

// Emoji markup to "*", quotes removed, the sex code as its display text.
ContactRecord cleanContactRecord(ContactRecord record);
// A record from one element of a MemberList, in raw JSON text, then cleaned.
ContactRecord readContactRecord(const JsonNode& member);

struct ContactPage {
    std::vector<ContactRecord> friends;
    std::vector<ContactRecord> groups;
    Text seq;  // raw; fewer than 2 characters ends the paging
    bool isJson = false;  // false: the page said nothing, not even that the list is empty
};
// `utf8Reply`: the reply as the service sent it.
ContactPage readContactPage(std::string_view utf8Reply);

// Reads every page and replaces the friend and group lists with the result.
// Returns false, leaving the lists as they were, when stopped first.
bool loadContacts(ProgramState& state, const WebClient& web);

}  // namespace velmo
