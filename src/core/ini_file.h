// Key values in a Windows-style settings file ("[section]", "key=value",
// CRLF lines), as bytes of the program's code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmo {

// The value, or "" when the file, section or key is missing. Names compare
// without surrounding blanks and without regard to ASCII letter case.
std::string readIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key);

// Sets the value, creating the file and section as needed; other lines stay as they are.
bool writeIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace velmo
