// The command line: --help and --version, the end of the options, and every other argument
// refused before the dialogue starts.

#include <gtest/gtest.h>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // what standard output begins with, or holds whole when `whole_out`
    std::string err;
    int exit_status;
    bool whole_out = true;
    Output output = Captured{};
    std::string input{};  // sent, and standard input left open: a program that reads more waits
};

namespace {

const std::string help_start = "Usage: quillmark [OPTION]...\n";
const std::string version_start = "quillmark " QUILLMARK_TEST_VERSION "\n";
const std::string try_help = "Try 'quillmark --help' for more information.\n";

std::string unrecognized(const std::string& option)
{
    return "quillmark: unrecognized option '" + option + "'\n" + try_help;
}

std::string extra(const std::string& operand)
{
    return "quillmark: extra operand '" + operand + "'\n" + try_help;
}

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, AreTakenOrRefusedBeforeAnyInputIsRead)
{
    const ArgumentCase& row = GetParam();
    Process program({.output = row.output, .args = row.args});
    program.send(row.input);
    const Outcome outcome = program.finish();
    ASSERT_FALSE(outcome.timed_out) << "the program waited for input";
    if (row.whole_out) {
        EXPECT_EQ(outcome.out, row.out);
    } else {
        EXPECT_TRUE(outcome.out.starts_with(row.out)) << outcome.out;
    }
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.exit_status, row.exit_status);
}

const std::string write_error_full = "quillmark: write error: No space left on device\n";

INSTANTIATE_TEST_SUITE_P(
    , Arguments,
    ::testing::Values(
        ArgumentCase{"Help", {"--help"}, help_start, "", 0, false},
        ArgumentCase{"Version", {"--version"}, version_start, "", 0, false},
        // Options count wherever they stand, as with GNU getopt: the operand is not looked at.
        ArgumentCase{"HelpAfterAnOperand", {"alpha", "--help"}, help_start, "", 0, false},
        ArgumentCase{"FirstOptionCounts", {"--version", "--help"}, version_start, "", 0, false},
        ArgumentCase{.name = "EndOfOptionsAlone",
                     .args = {"--"},
                     .out = dialogue("alpha beta"),
                     .err = "",
                     .exit_status = 0,
                     .input = "alpha beta\n"},
        ArgumentCase{"UnknownLongOption", {"--frobnicate"}, "", unrecognized("--frobnicate"), 2},
        ArgumentCase{"UnknownShortOption", {"-x"}, "", unrecognized("-x"), 2},
        ArgumentCase{"PrefixOfAnOption", {"--vers"}, "", unrecognized("--vers"), 2},
        ArgumentCase{"OptionWithAValue", {"--help=all"}, "", unrecognized("--help=all"), 2},
        ArgumentCase{"UnknownOptionBeforeHelp", {"-x", "--help"}, "", unrecognized("-x"), 2},
        ArgumentCase{"UnknownOptionAfterAnOperand", {"alpha", "-x"}, "", unrecognized("-x"), 2},
        ArgumentCase{"Operands", {"alpha", "beta"}, "", extra("alpha"), 2},
        ArgumentCase{"DashIsAnOperand", {"-"}, "", extra("-"), 2},
        ArgumentCase{"EmptyOperand", {""}, "", extra(""), 2},
        ArgumentCase{"OptionAfterTheEndOfOptions", {"--", "--help"}, "", extra("--help"), 2},
        ArgumentCase{.name = "HelpOnAFullDevice",
                     .args = {"--help"},
                     .out = "",
                     .err = write_error_full,
                     .exit_status = 1,
                     .output = ToPath{"/dev/full"}},
        ArgumentCase{.name = "VersionOnAFullDevice",
                     .args = {"--version"},
                     .out = "",
                     .err = write_error_full,
                     .exit_status = 1,
                     .output = ToPath{"/dev/full"}},
        ArgumentCase{.name = "HelpWithOutputClosed",
                     .args = {"--help"},
                     .out = "",
                     .err = "quillmark: write error: Bad file descriptor\n",
                     .exit_status = 1,
                     .output = Closed{}}),
    RowName{});

// The first line of --version is the name and the version the build was made as, and the rest
// the copyright and the licence, in the GNU Coding Standards' form.
TEST(Version, IsTheProjectsOwn)
{
    const Outcome outcome = run("", {.args = {"--version"}});
    ASSERT_FALSE(outcome.timed_out);
    const std::string first_line = outcome.out.substr(0, outcome.out.find('\n') + 1);
    EXPECT_EQ(first_line, version_start);
    EXPECT_NE(outcome.out.find("\nCopyright (C) "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\nLicense MIT"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace quillmark_test
