// The service hands out UserNames anew at every login: a name of one session
// means nothing in the next. This gives a scenario's people and chats new ones.
#pragma once

#include <map>
#include <random>
#include <string>

#include "sim/sim_scenario.h"

namespace velmo {

// Every "@…" name of the scenario (the user's, the contacts', the strangers', the group
// members') replaced by a new random one of the same form; plain names such as
// "filehelper" stay. Returns each old name with its new one.
std::map<std::string, std::string> simRenameUserNames(SimScenario& scenario, std::mt19937_64& random);

}  // namespace velmo
