#include "core/ini_file.h"

#include <gtest/gtest.h>

#include "text/text_files.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

TEST(IniFile, ReadsWhatItWroteAndKeepsOtherLines) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.ini";
    EXPECT_EQ(readIniValue(file, "s", "k"), "");

    writeTextFile(file, "; note\r\n[other]\r\nk=other\r\n[S]\r\n x = 1 \r\n");
    EXPECT_EQ(readIniValue(file, "s", "X"), "1");  // names without blanks and ASCII case, as Windows reads them
    EXPECT_EQ(readIniValue(file, "other", "k"), "other");

    writeIniValue(file, "s", "k ", "2");
    writeIniValue(file, "s", "x", "3");
    writeIniValue(file, "new", "n", "4");
    EXPECT_EQ(readTextFile(file), "; note\r\n[other]\r\nk=other\r\n[S]\r\nx=3\r\nk =2\r\n[new]\r\nn=4\r\n");
    EXPECT_EQ(readIniValue(file, "s", "k"), "2");
}

// A value is the whole rest of its line; one that reading would change is quoted on the way in.
TEST(IniFile, ValuesComeBackWhole) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.ini";
    for (const std::string value : {"Mozilla/5.0 (X11; Linux x86_64) Chrome/131.0", " blanks ", "\"quoted\"", "a=b#c", ""}) {
        writeIniValue(file, "login", "user_agent", value);
        EXPECT_EQ(readIniValue(file, "login", "user_agent"), value);
    }
    writeTextFile(file, "[login]\r\nuser_agent= \"kept as typed; with blanks \" \r\n");
    EXPECT_EQ(readIniValue(file, "login", "user_agent"), "kept as typed; with blanks ");
}

TEST(IniFile, ReadsFilesWithBareLineFeeds) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.ini";
    writeTextFile(file, "[a]\nk=v\n");
    EXPECT_EQ(readIniValue(file, "a", "k"), "v");
}

}  // namespace
}  // namespace velmo
