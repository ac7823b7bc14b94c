// Whole-file reads and writes. Failures are silent: a file that cannot be
// written is not written, one that cannot be read reads as "".
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "http/text_ops.h"

namespace velmo {

enum class FileAccess { normal, ownerOnly };

// Creates or empties the file, then writes the bytes unchanged.
bool writeTextFile(const std::filesystem::path& path, std::string_view bytes,
                   FileAccess access = FileAccess::normal);
// Writes the bytes to a temporary file beside `path` and renames it over
// `path`, so the old content stays whole until the new one is. The error, if any.
std::error_code replaceTextFile(const std::filesystem::path& path, std::string_view bytes);
// The whole content, as text (up to the first zero byte).
Text readTextFile(const std::filesystem::path& path);
// The whole content, every byte.
Bytes readFileBytes(const std::filesystem::path& path);

}  // namespace velmo
