// Whole-file reads and writes. Failures are silent: a file that cannot be
// written is not written, one that cannot be read reads as "".
#pragma once

#include <filesystem>
#include <string_view>

#include "http/text_ops.h"

namespace velmo {

enum class FileAccess { normal, ownerOnly };

// Creates or empties the file, then writes the bytes unchanged.
bool writeTextFile(const std::filesystem::path& path, std::string_view bytes,
                   FileAccess access = FileAccess::normal);
// The whole content, as text (up to the first zero byte).
Text readTextFile(const std::filesystem::path& path);
// The whole content, every byte.
Bytes readFileBytes(const std::filesystem::path& path);

}  // namespace velmo
