/*
 * Gives each "@" UserName of a scenario a new random lowercase hex name of the same length and
 * prefix. The map both returns the old-to-new pairs and makes a name seen twice get the same
 * replacement, so a person keeps one new name wherever they appear.
 */
#include "sim/sim_user_names.h"

namespace velmo {
namespace {

std::string freshName(const std::string& old, std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    // A "@@" name keeps both at signs, so "@@a1b2" becomes "@@" plus four random hex digits.
    const std::size_t ats = old.starts_with("@@") ? 2 : 1;
    std::string name(ats, '@');
    for (std::size_t i = ats; i < old.size(); ++i) name += kHex[random() % 16];
    return name;
}

}  // namespace

std::map<std::string, std::string> simRenameUserNames(SimScenario& scenario, std::mt19937_64& random) {
    std::map<std::string, std::string> renamed;
    const auto rename = [&](std::string& name) {
        // Names without a leading '@', such as "filehelper", are left as they are and are not put
        // in the map.
        if (!name.starts_with('@')) return;
        auto [entry, fresh] = renamed.try_emplace(name);
        if (fresh) entry->second = freshName(name, random);
        name = entry->second;
    };
    rename(scenario.self.userName);
    for (auto* people : {&scenario.contacts, &scenario.strangers}) {
        for (SimContact& contact : *people) rename(contact.userName);
    }
    // Members are renamed after everyone they can name, so each keeps pointing at the same person.
    for (SimContact& contact : scenario.contacts) {
        for (SimGroupMember& member : contact.members) rename(member.userName);
    }
    return renamed;
}

}  // namespace velmo
