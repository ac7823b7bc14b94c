// The people the user meets in group chats who are not friends, read through
// webwxbatchgetcontact in batches of 50: the chats' members at login, their
// details when the user first exports them.
#pragma once

namespace velmo {

class MainView;
class ProgramState;
class WebClient;

// Asks for every group chat's details, records its member count and keeps the
// members of named chats of more than two who are neither the user nor a
// friend, nor AttrStatus 0. The status bar says that it runs.
void readGroupDetails(ProgramState& state, const WebClient& web, MainView& view);
// Asks for every stranger's details and keeps them as the group members, in
// reply order, showing the progress. False when stopped first.
bool readGroupMembers(ProgramState& state, MainView& view, const WebClient& web);

}  // namespace velmo
