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

// How an argument is named: as it is between single quotes when nothing in it needs escaping,
// otherwise whole in the shell's $'...' form, with every byte that is a control character or
// belongs to no UTF-8 character escaped; cut at a character's end when long.
struct ShownCase {
    const char* name;
    std::string argument;
    std::string shown;
    const char* wine = nullptr;  // why Wine cannot set the row up, where it cannot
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

// An operand of 3000 bytes is shown up to the last whole character in its first 1024 bytes,
// here a two-byte one that would end one byte past them, and marked as cut.
const std::string long_operand = std::string(1023, 'x') + "\u00e9" + std::string(1976, 'y');
const std::string long_operand_shown =
    "quillmark: extra operand '" + std::string(1023, 'x') + "'...\n" + try_help;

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
        ArgumentCase{"HelpBeforeVersion", {"--help", "--version"}, help_start, "", 0, false},
        ArgumentCase{"HelpBeforeAnUnknownOption", {"--help", "-x"}, help_start, "", 0, false},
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
        ArgumentCase{"OptionWithADigit", {"--version=2"}, "", unrecognized("--version=2"), 2},
        ArgumentCase{"OptionWithMore", {"--versionx"}, "", unrecognized("--versionx"), 2},
        ArgumentCase{"UnknownOptionBeforeHelp", {"-x", "--help"}, "", unrecognized("-x"), 2},
        ArgumentCase{"FirstOfTwoUnknownOptions", {"-x", "-y"}, "", unrecognized("-x"), 2},
        ArgumentCase{"UnknownOptionAfterAnOperand", {"alpha", "-x"}, "", unrecognized("-x"), 2},
        ArgumentCase{"Operands", {"alpha", "beta"}, "", extra("alpha"), 2},
        ArgumentCase{"DashIsAnOperand", {"-"}, "", extra("-"), 2},
        ArgumentCase{"EmptyOperand", {""}, "", extra(""), 2},
        ArgumentCase{"OptionAfterTheEndOfOptions", {"--", "--help"}, "", extra("--help"), 2},
        ArgumentCase{"EndOfOptionsTwice", {"--", "--"}, "", extra("--"), 2},
        ArgumentCase{"LongOperand", {long_operand}, "", long_operand_shown, 2},
        // Shown escaped in the shell's $'...' form, on one line that cannot drive a terminal.
        ArgumentCase{"OptionWithALineFeed",
                     {"--x\ny"},
                     "",
                     "quillmark: unrecognized option $'--x\\ny'\n" + try_help,
                     2},
        ArgumentCase{"OperandWithAnEscapeSequence",
                     {"\x1b]0;title\a\x1b[2J"},
                     "",
                     "quillmark: extra operand $'\\x1b]0;title\\a\\x1b[2J'\n" + try_help,
                     2},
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

// Windows hands a program its command line in UTF-16, which Wine makes of Linux's bytes.
constexpr const char* not_utf8 =
    "arguments reach a Windows program through UTF-16, where Wine puts U+FFFD for such a byte";

class ShownArgument : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownArgument, CanBeTypedBackAndNeverDrivesTheTerminal)
{
    const ShownCase& row = GetParam();
    QUILLMARK_SKIP_UNDER_WINE(row.wine);
    const Outcome outcome = run("", {.args = {"--", row.argument}});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.err, "quillmark: extra operand " + row.shown + "\n" + try_help);
    EXPECT_EQ(outcome.exit_status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    , ShownArgument,
    ::testing::Values(
        ShownCase{"UTF8AsItIs", "\u00e9\u20ac\U0001f600", "'\u00e9\u20ac\U0001f600'"},
        ShownCase{"BackslashAsItIs", "a\\b", "'a\\b'"}, ShownCase{"Quote", "it's", "$'it\\'s'"},
        ShownCase{"BackslashBesideAnEscape", "a\\b\t", "$'a\\\\b\\t'"},
        ShownCase{"NamedControls", "\a\b\t\n\v\f\r", "$'\\a\\b\\t\\n\\v\\f\\r'"},
        ShownCase{"OtherControls", "\x01\x1f\x7f", "$'\\x01\\x1f\\x7f'"},
        // U+009B is the one-character CSI of terminals that take C1 controls.
        ShownCase{"C1Control", "\xc2\x9b", "$'\\xc2\\x9b'"},
        ShownCase{"LoneBytes", "\xff\x80(", "$'\\xff\\x80('", not_utf8},
        ShownCase{"CharacterCutShort", "\xe2\x82", "$'\\xe2\\x82'", not_utf8},
        ShownCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "$'\\xc0\\xaf\\xe0\\x80\\xaf'", not_utf8},
        ShownCase{"Surrogate", "\xed\xa0\x80", "$'\\xed\\xa0\\x80'", not_utf8},
        ShownCase{"BeyondUnicode", "\xf4\x90\x80\x80", "$'\\xf4\\x90\\x80\\x80'", not_utf8},
        // Escapes count towards the 1024 bytes shown, and the cut falls before the
        // escape that would not fit.
        ShownCase{"LongAndEscaped", "\n" + std::string(1021, 'x') + "\t",
                  "$'\\n" + std::string(1021, 'x') + "'..."}),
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
