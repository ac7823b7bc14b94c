// The friend list view's rows and the selection commands on them.
#pragma once

#include <vector>

#include "text/text_ops.h"

namespace velmo {

class MainView;
class ProgramState;

// Sorts the friends, shows one ticked row per friend and the friend count.
void fillFriendListView(ProgramState& state, MainView& view);
// `选择框_好友全选` after its click: ticks or unticks every row.
void toggleAllFriends(ProgramState& state, bool allTicked);
// "选择" / "取消选择" on the highlighted rows.
void tickHighlightedRows(ProgramState& state, const std::vector<int>& rows, bool tick);
// "标记僵尸": ticks exactly the zombies; how many.
int tickZombieRows(ProgramState& state);
// Ticks (or unticks) the rows whose nickname contains `text`; an empty text matches no row.
void findFriends(ProgramState& state, const Text& text, bool untick);

}  // namespace velmo
