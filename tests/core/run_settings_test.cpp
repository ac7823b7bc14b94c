/*
 * Tests how the run folder is chosen from a RunDirSources value and how
 * RunSettings::fromEnvironment reads the transport overrides. chooseRunDir prefers the variable.
 * Next it takes the executable's folder when that folder is writable and is not the installed bin
 * folder. Otherwise it uses a velmo folder under the user's data home, and it falls back to the
 * executable's folder when no data home is known.
 */
#include "core/run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(RunDir, ComesFromTheVariableTheExecutablesFolderOrTheUsersDataFolder) {
    enum class Expect { Variable, ExecutableFolder, UserFolder };
    struct Case {
        const char* what;
        bool variableSet;
        bool writable;
        bool installedThere;
        bool dataHomeKnown;
        Expect expect;
    };
    const Case cases[] = {
        {"the variable wins", true, true, false, true, Expect::Variable},
        {"the variable wins over an installed copy", true, false, true, true, Expect::Variable},
        {"a build keeps its files beside itself", false, true, false, true, Expect::ExecutableFolder},
        {"a folder Velmo may not write", false, false, false, true, Expect::UserFolder},
        {"an installed copy run by root, who may write there", false, true, true, true, Expect::UserFolder},
        {"no data home: nowhere better", false, false, true, false, Expect::ExecutableFolder},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        // installedThere makes the installed bin folder the executable's own folder. Each case
        // gets a fresh temp folder, so nothing carries over between cases.
        const RunDirSources sources{
            .variable = c.variableSet ? dir.path() / "chosen" : fs::path(),
            .executableFolder = dir.path() / "bin",
            .executableFolderWritable = c.writable,
            .installedBinDir = c.installedThere ? dir.path() / "bin" : dir.path() / "usr/bin",
            .userDataHome = c.dataHomeKnown ? dir.path() / "home/.local/share" : fs::path(),
        };
        const fs::path userFolder = dir.path() / "home/.local/share/velmo";
        const fs::path expected = c.expect == Expect::Variable           ? sources.variable
                                  : c.expect == Expect::ExecutableFolder ? sources.executableFolder
                                                                         : userFolder;

        EXPECT_EQ(chooseRunDir(sources), expected) << c.what;
        // The user folder exists afterwards only in the cases that choose it, so choosing another
        // folder does not create it.
        EXPECT_EQ(fs::exists(userFolder), c.expect == Expect::UserFolder) << c.what;
        if (c.expect == Expect::UserFolder) {
            // It is created with owner-only permissions: read, write and execute for the owner,
            // and nothing for group or others.
            EXPECT_EQ(fs::status(userFolder).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
            // Calling again once the folder exists returns the same folder.
            EXPECT_EQ(chooseRunDir(sources), userFolder) << c.what << ": a second start finds it";
        }
    }
}

TEST(RunSettingsFromEnvironment, TakeHowRequestsReachTheirHosts) {
    struct Case {
        const char* what;
        const char* connectTo;
        const char* caFile;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"neither set", "", "", {}},
        {"one entry and a bundle", "a.test:443:127.0.0.1:4433", "/tmp/ca.pem", {"a.test:443:127.0.0.1:4433"}},
        {"entries trimmed, empty ones dropped", " a.test:443:127.0.0.1:1 , ,b.test:80:127.0.0.1:2,", "",
         {"a.test:443:127.0.0.1:1", "b.test:80:127.0.0.1:2"}},
    };
    for (const Case& c : cases) {
        const test::TempDir dir;
        // The run folder variable points at this case's temp folder. The other two variables carry
        // the case's values for this iteration only.
        const test::ScopedEnvironment runDir("VELMO_RUN_DIR", dir.path().string());
        const test::ScopedEnvironment connectTo("VELMO_CONNECT_TO", c.connectTo);
        const test::ScopedEnvironment caFile("VELMO_CA_FILE", c.caFile);
        const RunSettings settings = RunSettings::fromEnvironment();
        // VELMO_CONNECT_TO is split on commas, with each entry trimmed and empty ones dropped.
        // VELMO_CA_FILE comes through unchanged.
        EXPECT_EQ(settings.transport.connectTo(), c.entries) << c.what;
        EXPECT_EQ(settings.transport.caFile(), c.caFile) << c.what;
    }
}

}  // namespace
}  // namespace velmo
