/*
 * Table-driven tests of parseCliArguments. Each Case lists the words, the command expected and
 * whether error text is expected, and the gtest case is named after its name field. The command is
 * checked even when there is an error, so a bad option still reports the command it belongs to. A
 * second test checks that the parsed values are kept.
 */
#include "cli/cli_arguments.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using Command = CliArguments::Command;

struct Case {
    const char* name;
    std::vector<std::string> words;
    Command command;
    bool error;
};

class CliArgumentsTest : public testing::TestWithParam<Case> {};

TEST_P(CliArgumentsTest, TellsTheCommandOrWhyNot) {
    const CliArguments parsed = parseCliArguments(GetParam().words);
    EXPECT_EQ(parsed.command, GetParam().command);
    // error is text, and an empty string means the words parsed. On a mismatch the text itself is
    // printed.
    EXPECT_EQ(!parsed.error.empty(), GetParam().error) << parsed.error;
}

// The cases include "nothing" (help with an error), "--help" (help with no error) and an unknown
// command (help with an error). The "--interval" cases reject both "0" and "1s".
INSTANTIATE_TEST_SUITE_P(
    Lines, CliArgumentsTest,
    testing::Values(Case{"nothing", {}, Command::help, true}, Case{"help", {"--help"}, Command::help, false},
                    Case{"helpOfACommand", {"check", "--help"}, Command::help, false},
                    Case{"unknownCommand", {"scan"}, Command::help, true},
                    Case{"everyCheckOption",
                         {"check", "--texts", "t.txt", "--interval", "3000", "--only", "n.txt", "--remark", "--yes",
                          "--resume", "--json", "-", "--csv", "f.csv", "--demo"},
                         Command::check, false},
                    Case{"unknownOption", {"check", "--fast"}, Command::check, true},
                    Case{"valueMissing", {"check", "--json"}, Command::check, true},
                    Case{"intervalNotANumber", {"check", "--interval", "1s"}, Command::check, true},
                    Case{"intervalZero", {"check", "--interval", "0"}, Command::check, true},
                    Case{"resumeAndRestart", {"check", "--resume", "--restart"}, Command::check, true},
                    Case{"runIdOfCheck", {"check", "12"}, Command::check, true},
                    Case{"history", {"history"}, Command::history, false},
                    Case{"historyOfARun", {"history", "12", "--json"}, Command::history, false},
                    Case{"historyOfTwoRuns", {"history", "12", "13"}, Command::history, true},
                    Case{"exportWithNothingToWrite", {"export"}, Command::exportLists, true},
                    Case{"exportLists", {"export", "--fans", "--zombies"}, Command::exportLists, false},
                    Case{"exportSheetOfARun", {"export", "3", "--csv", "f.csv"}, Command::exportLists, false}),
    [](const testing::TestParamInfo<Case>& tested) { return std::string(tested.param.name); });

TEST(CliArguments, KeepsTheValuesGiven) {
    const CliArguments parsed =
        parseCliArguments({"check", "--interval", "2500", "--restart", "--json", "-", "--only", "僵尸列表.txt"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.check.intervalMs, 2500);
    EXPECT_EQ(parsed.check.goOn, CheckArguments::GoOn::restart);
    EXPECT_EQ(parsed.check.jsonFile, "-");
    EXPECT_EQ(parsed.check.onlyFile, "僵尸列表.txt");
    // --yes was not given, so it stays false.
    EXPECT_FALSE(parsed.check.yes);
    // After export, a bare number is read as runId.
    EXPECT_EQ(parseCliArguments({"export", "7", "--csv", "x.csv"}).exportLists.runId, 7);
}

}  // namespace
}  // namespace velmo
