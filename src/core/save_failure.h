// What a user is told when a file could not be saved: the common causes in
// Chinese, whatever the system's locale, and the system's words otherwise.
#pragma once

#include <system_error>

#include "text/text_ops.h"

namespace velmo {

// Why a file could not be written, in Chinese for the common causes.
Text fileErrorReason(std::error_code error);
// "保存失败：" and the reason.
Text saveFailureText(std::error_code error);

}  // namespace velmo
