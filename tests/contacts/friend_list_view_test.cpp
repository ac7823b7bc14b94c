/*
 * Tests filling the friend view and the commands that tick its rows, on a state with four friends
 * of whom alice alone is a zombie. The fixture fills the view in its constructor, so each test
 * starts from sorted rows that are all ticked and a count caption. Filling also reorders the
 * stored contacts, so row r and friend r stay the same for later lookups. The tick commands change
 * only the ticks, and each test reads them back as one vector.
 */
#include "contacts/friend_list_view.h"

#include <gtest/gtest.h>

#include "core/program_state.h"
#include "text/code_pages.h"
#include "support/recording_view.h"

namespace velmo {
namespace {

// The user name is "@" plus the nickname and the remark is "R-" plus the nickname, so each
// expected cell follows from the name alone.
ContactRecord person(const char* nick, const char* initials, int zombie = 0) {
    ContactRecord r;
    r.userName = std::string("@") + nick;
    r.nickName = nick;
    r.pyInitial = initials;
    r.sex = fromUtf8("男");
    r.remarkName = std::string("R-") + nick;
    r.zombieState = zombie;
    return r;
}

class FriendListView : public ::testing::Test {
protected:
    // Friends go in as Bob, alice, Carl, bobby, and the rows come out as alice, Bob, bobby, Carl.
    FriendListView() : state_(RunSettings{}) {
        state_.contacts().replace({person("Bob", "B"), person("alice", "A", 1), person("Carl", "C"), person("bobby", "B")},
                                  {});
        fillFriendListView(state_, view_);
    }
    std::vector<bool> ticks() { return state_.friendRows().ticks(); }

    ProgramState state_;
    test::RecordingView view_;
};

// Each row shows its number, nickname, sex and remark, with a fifth column left empty.
TEST_F(FriendListView, FillShowsSortedTickedRowsAndTheCount) {
    EXPECT_EQ(toUtf8(view_.caption(Caption::标签_好友数量)), "微信好友数量：4");
    EXPECT_TRUE(view_.checked(CheckBox::选择框_好友全选));
    const ListTable& rows = state_.friendRows();
    ASSERT_EQ(rows.rowCount(), 4);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "alice", "男", "R-alice", ""}, {"2", "Bob", "男", "R-Bob", ""},
        {"3", "bobby", "男", "R-bobby", ""}, {"4", "Carl", "男", "R-Carl", ""}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(toUtf8(rows.cell(row, column)), expected[row][column]) << row << "," << column;
        }
    }
    EXPECT_EQ(ticks(), std::vector<bool>(4, true));
    // Row r shows friend r, also for the lookups of later steps.
    EXPECT_EQ(state_.contacts().findFriend("@Carl"), 3u);
}

// With no friends the count reads 0 and select-all stays checked.
TEST_F(FriendListView, FillWithoutFriends) {
    state_.contacts().replace({}, {});
    fillFriendListView(state_, view_);
    EXPECT_EQ(toUtf8(view_.caption(Caption::标签_好友数量)), "微信好友数量：0");
    EXPECT_EQ(state_.friendRows().rowCount(), 0);
    EXPECT_TRUE(view_.checked(CheckBox::选择框_好友全选));
}

// tickHighlightedRows passes over row 9, which does not exist. tickZombieRows sets each tick to
// whether that row is a zombie, so row 3 is unticked and row 0, alice, stays ticked.
TEST_F(FriendListView, SelectionCommandsChangeOnlyTicks) {
    toggleAllFriends(state_, false);
    EXPECT_EQ(ticks(), std::vector<bool>(4, false));
    tickHighlightedRows(state_, {0, 2, 3}, true);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, true, true}));
    tickHighlightedRows(state_, {2, 9}, false);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false, true}));
    tickZombieRows(state_);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false, false}));  // alice is the zombie
    toggleAllFriends(state_, true);
    EXPECT_EQ(ticks(), std::vector<bool>(4, true));
}

// "ob" matches rows 1 and 2, Bob and bobby, and only matched rows change. Untick clears them, and
// otherwise they are set.
TEST_F(FriendListView, FindTicksOrUnticksRowsWhoseNicknameContainsTheText) {
    struct Case {
        const char* text;
        bool untick;
        std::vector<bool> start;
        std::vector<bool> expected;
    };
    for (const auto& c : {
             Case{"ob", true, {true, true, true, true}, {true, false, false, true}},
             Case{"ob", false, {false, false, false, false}, {false, true, true, false}},
             Case{"Bob", true, {true, true, true, true}, {true, false, true, true}},  // case-sensitive
             Case{"", true, {true, true, true, true}, {true, true, true, true}},     // empty text matches nothing
             Case{"zzz", false, {true, false, true, false}, {true, false, true, false}},
         }) {
        // Each case sets its starting ticks row by row, so the cases do not depend on one another.
        state_.friendRows().setTicks([&c](int row) { return c.start[static_cast<std::size_t>(row)]; });
        findFriends(state_, c.text, c.untick);
        EXPECT_EQ(ticks(), c.expected) << c.text << " untick=" << c.untick;
    }
}

}  // namespace
}  // namespace velmo
