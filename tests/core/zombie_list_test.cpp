// The zombie list: one row per friend whatever the notices repeat, the kind of
// each, the count with its split, and remarks that follow the service's.

#include "core/zombie_list.h"

#include <gtest/gtest.h>

#include "text/code_pages.h"

namespace velmo {
namespace {

std::vector<std::string> row(ZombieList& list, int r) {
    std::vector<std::string> cells;
    for (int column = 0; column < list.rows().columnCount(); ++column) cells.push_back(toUtf8(list.rows().cell(r, column)));
    return cells;
}

TEST(ZombieList, ListsAFriendOnceWhateverTheNoticesRepeat) {
    struct Notice {
        const char* userName;
        ZombieKind kind;
    };
    struct Case {
        const char* what;
        std::vector<Notice> notices;
        std::vector<std::vector<std::string>> rows;
        std::string caption;
    };
    const std::vector<Case> cases{
        {"one notice each", {{"@a", ZombieKind::deleted}, {"@b", ZombieKind::blocked}},
         {{"1", "@a", "r@a", "删除"}, {"2", "@b", "r@b", "拉黑"}}, "僵尸粉数量：2（删除1，拉黑1）"},
        {"a notice per piece, resend and run", {{"@a", ZombieKind::deleted}, {"@a", ZombieKind::deleted}, {"@a", ZombieKind::deleted}},
         {{"1", "@a", "r@a", "删除"}}, "僵尸粉数量：1（删除1，拉黑0）"},
        {"blocked outweighs deleted", {{"@a", ZombieKind::deleted}, {"@a", ZombieKind::blocked}, {"@a", ZombieKind::deleted}},
         {{"1", "@a", "r@a", "拉黑"}}, "僵尸粉数量：1（删除0，拉黑1）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZombieList list;
        for (const Notice& notice : c.notices) {
            // Later notices bring no remark of their own: the first one's stays.
            const Text remark = list.contains(notice.userName) ? Text("later") : "r" + std::string(notice.userName);
            list.add(notice.userName, notice.userName, remark, notice.kind);
        }
        ASSERT_EQ(list.rows().rowCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < list.rows().rowCount(); ++r) EXPECT_EQ(row(list, r), c.rows[static_cast<std::size_t>(r)]);
        EXPECT_EQ(toUtf8(list.countCaption()), c.caption);
    }
}

TEST(ZombieList, ARowFollowsTheRemarksTheServiceAccepted) {
    ZombieList list;
    list.add("@a", "a", fromUtf8("A0000Tarsel检测僵尸0001"), ZombieKind::deleted);
    list.add("@b", "b", fromUtf8("A0000Tarsel检测僵尸0002"), ZombieKind::blocked);
    list.followRemark("@b", fromUtf8("A0000Tarsel检测僵尸0000"));
    list.followRemark("@nobody", "x");
    EXPECT_EQ(toUtf8(list.rows().cell(0, ZombieList::kRemarkColumn)), "A0000Tarsel检测僵尸0001");
    EXPECT_EQ(toUtf8(list.rows().cell(1, ZombieList::kRemarkColumn)), "A0000Tarsel检测僵尸0000");
}

TEST(ZombieList, ImportedRowsNameNoFriendAndHaveNoKind) {
    ZombieList list;
    list.add("@a", "a", "r", ZombieKind::deleted);
    list.replaceWithImported({{"1", "x", "rx"}, {"2", "y", "ry"}});
    EXPECT_FALSE(list.contains("@a"));
    EXPECT_EQ(toUtf8(list.countCaption()), "僵尸粉数量：2");
    list.add("@a", "a", "r", ZombieKind::deleted);
    EXPECT_EQ(row(list, 2), (std::vector<std::string>{"3", "a", "r", "删除"}));
    list.clear();
    EXPECT_EQ(toUtf8(list.countCaption()), "僵尸粉数量：0");
}

// A friend a later run found to be a friend again leaves the list and its counts; the others are numbered
// anew in their order, and rows read from a name list stay where they were.
TEST(ZombieList, KeepsOnlyTheFriendsStillZombiesAndTheImportedRows) {
    ZombieList list;
    list.replaceWithImported({{"1", fromUtf8("导入"), fromUtf8("备注"), fromUtf8("删除")}});
    list.add("@a", fromUtf8("甲"), "A1", ZombieKind::deleted);
    list.add("@b", fromUtf8("乙"), "A2", ZombieKind::blocked);
    list.add("@c", fromUtf8("丙"), "A3", ZombieKind::deleted);
    list.keepOnly([](const Text& userName) { return userName != "@b"; });
    ASSERT_EQ(list.rows().rowCount(), 3);
    EXPECT_EQ(row(list, 0), (std::vector<std::string>{"1", "导入", "备注", "删除"}));
    EXPECT_EQ(row(list, 1), (std::vector<std::string>{"2", "甲", "A1", "删除"}));
    EXPECT_EQ(row(list, 2), (std::vector<std::string>{"3", "丙", "A3", "删除"}));
    EXPECT_FALSE(list.contains("@b"));
    EXPECT_EQ(list.counts().deleted, 2);
    EXPECT_EQ(list.counts().blocked, 0);
    list.followRemark("@c", "A9");  // the row a friend keeps is still its own
    EXPECT_EQ(toUtf8(list.rows().cell(2, ZombieList::kRemarkColumn)), "A9");
}

}  // namespace
}  // namespace velmo
