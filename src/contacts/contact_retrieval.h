// Reading the contact list from webwxgetcontact, page by page, into friends
// and group chats.
#pragma once

#include "core/contact_record.h"

namespace velmo {

class JsonNode;
class MainView;
class ProgramState;
class WebClient;

// A record from one element of a list in a parsed reply (the group chats'
// members), cleaned as a contact list's records are.
ContactRecord readContactRecord(const JsonNode& member);

// Reads every page and replaces the friend and group lists with the result,
// saying in the status bar which page it reads; a contact the pages repeat is
// listed once. Returns false, leaving the lists as they were, when stopped
// first, and when the service answers with an error Ret (the status bar says so).
bool loadContacts(ProgramState& state, const WebClient& web, MainView& view);

}  // namespace velmo
