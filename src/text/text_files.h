// Whole-file reads and writes. Failures are silent: a file that cannot be
// written is not written, one that cannot be read reads as "".
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "text/text_ops.h"

namespace velmo {

enum class FileAccess { normal, ownerOnly };

// Creates or empties the file, then writes the bytes unchanged.
bool writeTextFile(const std::filesystem::path& path, std::string_view bytes,
                   FileAccess access = FileAccess::normal);
// Writes the bytes to a temporary file beside `path`, flushes it to the disk
// and renames it over `path`, so a kill or a power cut at any moment leaves
// either the old content or the new one whole. The error, if any.
std::error_code replaceTextFile(const std::filesystem::path& path, std::string_view bytes);
// Whether a file can be made in `folder`: tried, not guessed from its mode,
// which says nothing for root or a read-only mount. The error, if any.
std::error_code tryWritingIn(const std::filesystem::path& folder);
// Removes the temporary files a killed replaceTextFile left in `folder`, once
// they are old enough that no running write can still own them.
void removeStaleTemporaryFiles(const std::filesystem::path& folder);
// The whole content, as text (up to the first zero byte).
Text readTextFile(const std::filesystem::path& path);
// The whole content, every byte.
Bytes readFileBytes(const std::filesystem::path& path);

}  // namespace velmo
