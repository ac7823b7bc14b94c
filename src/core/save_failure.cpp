/*
 * Turns a failed file write's error code into words for the user: a few common errno causes get
 * fixed Chinese reasons, and any other code keeps the system's own message.
 */
#include "core/save_failure.h"

#include <cerrno>

#include "text/code_pages.h"

namespace velmo {
namespace {

const char* commonReason(std::error_code error) {
    // Only generic and system codes carry errno values, so a code of any other category falls back
    // to the system message.
    if (error.category() != std::generic_category() && error.category() != std::system_category()) return nullptr;
    switch (error.value()) {
        case ENOSPC:
        case EDQUOT: return "磁盘空间不足";
        case EACCES:
        case EPERM: return "没有写入权限";
        case EROFS: return "磁盘为只读";
        case ENOENT:
        case ENOTDIR: return "文件夹不存在";
        default: return nullptr;
    }
}

}  // namespace

Text fileErrorReason(std::error_code error) {
    const char* reason = commonReason(error);
    return fromUtf8(reason != nullptr ? reason : error.message());
}

// For example, ENOSPC gives "保存失败：磁盘空间不足".
Text saveFailureText(std::error_code error) { return fromUtf8("保存失败：") + fileErrorReason(error); }

}  // namespace velmo
