/*
 * Keeps the friend table's rows matched to the friend list and changes their ticks.
 * fillFriendListView must run after the contacts change, since the other functions index rows by
 * friend position. Those functions change only ticks, through a predicate that ListTable::setTicks
 * asks once per row index.
 */
#include "contacts/friend_list_view.h"

#include <algorithm>

#include "core/main_view.h"
#include "core/program_state.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

constexpr int kNicknameColumn = 1;

}  // namespace

void fillFriendListView(ProgramState& state, MainView& view) {
    state.friendRows().clear();
    view.setCaption(Caption::标签_好友数量,
                    fromUtf8("微信好友数量：") + std::to_string(state.contacts().friendCount()));
    // Sorting before resetRowCount makes row i show the i-th friend in the new order.
    state.contacts().sortFriends();
    view.setChecked(CheckBox::选择框_好友全选, true);
    // The rows show the friends in their new order; only the ticks and the results are the table's own.
    state.friendRows().resetRowCount(static_cast<int>(state.contacts().friendCount()), true);
}

void toggleAllFriends(ProgramState& state, bool allTicked) { state.friendRows().setAllTicked(allTicked); }

void tickHighlightedRows(ProgramState& state, const std::vector<int>& rows, bool tick) {
    for (const int row : rows) state.friendRows().setTicked(row, tick);
}

int tickZombieRows(ProgramState& state) {
    const std::vector<bool> zombies = state.contacts().zombieMarks();
    state.friendRows().setTicks([&zombies](int row) {
        const auto at = static_cast<std::size_t>(row);
        // A row past the zombie marks is left unticked.
        return at < zombies.size() && zombies[at];
    });
    return static_cast<int>(std::count(zombies.begin(), zombies.end(), true));
}

void findFriends(ProgramState& state, const Text& text, bool untick) {
    if (text.empty()) return;
    ListTable& rows = state.friendRows();
    // The old ticks are copied first, so a row whose nickname does not match keeps its tick, while
    // a matching one is ticked, or unticked when `untick` is set.
    const auto ticks = rows.ticks();
    const auto nicknames = rows.column(kNicknameColumn);
    rows.setTicks([&](int row) {
        const auto at = static_cast<std::size_t>(row);
        if (at >= nicknames.size() || at >= ticks.size()) return false;
        return nicknames[at].find(text) != Text::npos ? !untick : ticks[at];
    });
}

}  // namespace velmo
