#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "core/save_failure.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

// Outside a Chinese locale the system says "No space left on device": the common causes are told in Chinese.
TEST(SaveFailureText, SaysTheCommonCausesInChinese) {
    struct Case {
        std::error_code error;
        const char* shown;
    };
    const Case cases[] = {
        {{ENOSPC, std::generic_category()}, "保存失败：磁盘空间不足"},
        {{EDQUOT, std::system_category()}, "保存失败：磁盘空间不足"},
        {{EACCES, std::generic_category()}, "保存失败：没有写入权限"},
        {{EPERM, std::system_category()}, "保存失败：没有写入权限"},
        {{EROFS, std::generic_category()}, "保存失败：磁盘为只读"},
        {{ENOENT, std::system_category()}, "保存失败：文件夹不存在"},
        {std::make_error_code(std::errc::not_a_directory), "保存失败：文件夹不存在"},
    };
    for (const Case& c : cases) EXPECT_EQ(toUtf8(saveFailureText(c.error)), c.shown) << c.error.message();
}

TEST(SaveFailureText, KeepsTheSystemsWordsForOtherCauses) {
    const std::error_code error(EIO, std::generic_category());
    EXPECT_EQ(toUtf8(saveFailureText(error)), "保存失败：" + error.message());
    // The same number in another category is not a file error.
    const std::error_code other(ENOSPC, std::future_category());
    EXPECT_EQ(toUtf8(saveFailureText(other)), "保存失败：" + other.message());
}

}  // namespace
}  // namespace velmo
