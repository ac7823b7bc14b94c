/*
 * Tests for the text-file helpers. replaceTextFile swaps a file's whole contents and returns an
 * error code only on failure. tryWritingIn reports whether a folder can take new files.
 * removeStaleTemporaryFiles deletes leftover temporary files in a folder. Each test works in its
 * own TempDir, so counts of directory entries are exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "text/text_files.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceTextFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "群发信息.txt";
    ASSERT_FALSE(replaceTextFile(file, "old text that is longer"));
    // A shorter second text shows the file is replaced whole: an overwrite in place would leave
    // "new text that is longer".
    ASSERT_FALSE(replaceTextFile(file, "new"));
    EXPECT_EQ(readFileBytes(file), "new");
    // Exactly one entry means no temporary file from either replace is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceTextFile, AFolderThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
    test::TempDir dir;
    const fs::path notAFolder = dir.path() / "file";
    ASSERT_FALSE(replaceTextFile(notAFolder, "x"));
    // A regular file used as a folder fails with not_a_directory, and that file keeps its earlier
    // contents "x".
    EXPECT_EQ(replaceTextFile(notAFolder / "export.txt", "y"), std::errc::not_a_directory);
    EXPECT_EQ(tryWritingIn(notAFolder), std::errc::not_a_directory);
    EXPECT_EQ(tryWritingIn(dir.path() / "missing"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(tryWritingIn(dir.path()));
    EXPECT_EQ(readFileBytes(notAFolder), "x");
}

// A kill between writing the temporary file and renaming it leaves that file behind;
// only Velmo's own, and only old ones, go: a younger one may belong to a copy still writing.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyOldTemporaryFilesOfVelmo) {
    test::TempDir dir;
    // One hour back counts as old here, while files left at the current time stand for a copy that
    // is still writing.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    // Only entries that are both old and end in .velmo-tmp are removed. The young one and the old
    // files with other endings stay.
    const Case cases[] = {
        {"zi_zeru_ve.ini.velmo-tmp", true, true},
        {"好友列表.csv.velmo-tmp", true, true},
        {"群发信息.txt.velmo-tmp", false, false},
        {"notes.tmp", true, false},
        {"zi_zeru_ve.ini", true, false},
    };
    for (const Case& c : cases) {
        writeTextFile(dir.path() / c.name, "partial");
        if (c.old) fs::last_write_time(dir.path() / c.name, old);
    }
    // An old folder with the same ending must survive, so only files are removed.
    fs::create_directory(dir.path() / "folder.velmo-tmp");
    fs::last_write_time(dir.path() / "folder.velmo-tmp", old);

    removeStaleTemporaryFiles(dir.path());

    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.velmo-tmp"));
    removeStaleTemporaryFiles(dir.path() / "missing");  // no folder: nothing to do, no throw
}

}  // namespace
}  // namespace velmo
