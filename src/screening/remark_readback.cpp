/*
 * Checks the end-of-run remarks against what the service actually holds. It asks for the given
 * contacts in batches and compares each reply's RemarkName with the remark that was sent.
 * showRemark then writes the held remark into the contact record, the friend-list rows and the
 * zombie list. setRemarkName also calls showRemark after each Ret 0.
 */
#include "screening/remark_readback.h"

#include <unordered_map>

#include "core/contact_batches.h"
#include "core/contact_fields.h"
#include "core/program_state.h"
#include "core/reply_values.h"
#include "screening/screening_context.h"

namespace velmo {

std::optional<int> readBackRemarks(const ScreeningContext& context, const std::vector<RemarkGiven>& given) {
    std::vector<std::string> items;
    items.reserve(given.size());
    // Each item asks for one contact by its UserName, with an empty second argument.
    for (const RemarkGiven& one : given) items.push_back(batchContactItem(one.userName, {}));
    std::unordered_map<Text, Text> held;
    const bool done = askInBatches(
        context.state, context.web(), items, "&pass_ticket=" + context.state.session().passTicket, "re_ex-",
        [](std::size_t, std::size_t) {},
        [&held](const JsonNode& contact) {
            // A later answer for the same UserName replaces an earlier one.
            held.insert_or_assign(stripQuotes(contact["UserName"].raw()),
                                  contactText(ContactField::remarkName, sentValue(contact["RemarkName"].rawUtf8())));
        });
    if (!done) return std::nullopt;
    int notHeld = 0;
    for (const RemarkGiven& one : given) {
        // A contact the reply leaves out tells nothing either way.
        const auto found = held.find(one.userName);
        if (found == held.end()) continue;
        // The difference is counted, but the held remark is shown either way, so the display
        // follows the service rather than what was sent.
        if (found->second != one.remark) ++notHeld;
        showRemark(context.state, one.userName, found->second);
    }
    return notHeld;
}

void showRemark(ProgramState& state, const Text& userName, const Text& remark) {
    // Every position the contacts report for that UserName is repainted on its own.
    for (const std::size_t position : state.contacts().setRemarkName(userName, remark)) {
        state.friendRows().showChangedRows(static_cast<int>(position), static_cast<int>(position));
    }
    state.zombieList().followRemark(userName, remark);
}

}  // namespace velmo
