// Session initialisation: webwxinit, the own profile in the profile panel,
// and the SyncKey in the three forms the later requests need.
#pragma once

#include <string>

#include "text/json_reader.h"
#include "text/text_ops.h"

namespace velmo {

class MainView;
class ProgramState;
class WebClient;

struct SyncKeyForms {
    std::string query;  // "1_100%7C2_200"
    std::string list;   // {"Key": 1,"Val": 100},{"Key": 2,"Val": 200}
    std::string count;  // "2"
};

// POSTs webwxinit; its reply, parsed once (empty when stopped).
JsonReader initSession(ProgramState& state, const WebClient& web);
// Reads nickname, user name and sex from the webwxinit reply, fetches the head
// image and fills the profile panel.
void readSelfProfile(ProgramState& state, const WebClient& web, MainView& view, const JsonReader& initReply);
// Replaces the SyncKey forms from a reply.
void readSyncKey(ProgramState& state, const JsonReader& reply);
// The same when the reply holds a SyncKey with at least one key; else the forms stay as they are.
void readSyncKeyIfValid(ProgramState& state, const JsonReader& reply);

SyncKeyForms syncKeyForms(const JsonReader& reply);

}  // namespace velmo
