#include "core/packed_contacts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmo {
namespace {

// A list read page by page, room asked for each page as the contact reader does.
TEST(PackedContacts, AListReadPageByPageMovesOnlyAFewTimes) {
    PackedContacts list;
    std::set<std::size_t> capacities;
    constexpr int kPages = 200;
    constexpr int kPerPage = 50;
    for (int page = 0; page < kPages; ++page) {
        list.reserveMore(kPerPage, kPerPage * 40);
        for (int i = 0; i < kPerPage; ++i) {
            list.add(ContactRecord{.userName = "@friend" + std::to_string(page * kPerPage + i), .nickName = "nick"});
        }
        capacities.insert(list.capacity());
    }
    // Exact room for each page would move the list at every page.
    EXPECT_LT(capacities.size(), 20u);
    ASSERT_EQ(list.size(), std::size_t{kPages * kPerPage});
    EXPECT_EQ(list[0].userName, "@friend0");
    EXPECT_EQ(list[kPages * kPerPage - 1].userName, "@friend" + std::to_string(kPages * kPerPage - 1));
}

}  // namespace
}  // namespace velmo
