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

const std::string help_start(text::help.substr(0, text::help.find('\n') + 1));
const std::string help(text::help);
const std::string version_start = "quillmark " QUILLMARK_TEST_VERSION "\n";
// All of it, in the GNU Coding Standards' form: the name and the version the build was made as,
// the copyright and the licence, both as LICENSE has them.
const std::string version = version_start +
                            "Copyright (C) " QUILLMARK_TEST_COPYRIGHT
                            "\n"
                            "License " QUILLMARK_TEST_LICENCE ": <" QUILLMARK_TEST_LICENCE_URL
                            ">.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";
std::string unrecognized(const std::string& option)
{
    return text::unrecognized_option("'" + option + "'");
}

std::string extra(const std::string& operand)
{
    return text::extra_operand("'" + operand + "'");
}

// An operand of 3000 bytes is shown up to the last whole character in its first 1024 bytes,
// here a two-byte one that would end one byte past them, and marked as cut.
const std::string long_operand = std::string(1023, 'x') + "\u00e9" + std::string(1976, 'y');
const std::string long_operand_shown = text::extra_operand("'" + std::string(1023, 'x') + "'...");

// The longest message the program writes: the longer diagnostic, and 1024 bytes of escapes.
const std::string longest_option = "--" + std::string(600, '\n');
std::string longest_message()
{
    std::string shown;
    for (int escape = 0; escape < 511; ++escape) {
        shown += "\\n";
    }
    return text::unrecognized_option("$'--" + shown + "'...");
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

const std::string write_error_full = text::write_error("No space left on device");

INSTANTIATE_TEST_SUITE_P(
    , Arguments,
    ::testing::Values(
        ArgumentCase{"Help", {"--help"}, help, "", 0},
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
        ArgumentCase{"LongestMessage", {longest_option}, "", longest_message(), 2},
        // Shown escaped in the shell's $'...' form, on one line that cannot drive a terminal.
        ArgumentCase{
            "OptionWithALineFeed", {"--x\ny"}, "", text::unrecognized_option("$'--x\\ny'"), 2},
        ArgumentCase{"OperandWithAnEscapeSequence",
                     {"\x1b]0;title\a\x1b[2J"},
                     "",
                     text::extra_operand("$'\\x1b]0;title\\a\\x1b[2J'"),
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
                     .err = text::write_error("Bad file descriptor"),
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
    EXPECT_EQ(outcome.err, text::extra_operand(row.shown));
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
        ShownCase{"LoneBytes", "\xff\x80\xbf(", "$'\\xff\\x80\\xbf('", not_utf8},
        ShownCase{"CharacterCutShort", "\xe2\x82", "$'\\xe2\\x82'", not_utf8},
        ShownCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "$'\\xc0\\xaf\\xe0\\x80\\xaf'", not_utf8},
        ShownCase{"Surrogate", "\xed\xa0\x80", "$'\\xed\\xa0\\x80'", not_utf8},
        ShownCase{"BeyondUnicode", "\xf4\x90\x80\x80", "$'\\xf4\\x90\\x80\\x80'", not_utf8},
        // Escapes count towards the 1024 bytes shown, and the cut falls before the
        // escape that would not fit.
        ShownCase{"LongAndEscaped", "\n" + std::string(1021, 'x') + "\t",
                  "$'\\n" + std::string(1021, 'x') + "'..."},
        // The form is known from the first byte, and the character at the room's last byte is
        // still measured, to find that it no longer fits.
        ShownCase{"EscapedFromTheStartPastTheRoom", "\n" + std::string(1100, 'x'),
                  "$'\\n" + std::string(1022, 'x') + "'..."},

        // The first and the last code point of each length of UTF-8, and those on either side
        // of the surrogates, are characters as they are; the first before the surrogates, and
        // each byte of an overlong form, a surrogate or more than U+10FFFF, are not.
        ShownCase{"FirstAndLastOfEachLength", "\u00a0\u07ff\u0800\uffff\U00010000\U0010ffff",
                  "'\u00a0\u07ff\u0800\uffff\U00010000\U0010ffff'"},
        ShownCase{"BesideTheSurrogates", "\ud7ff\ue000", "'\ud7ff\ue000'"},
        ShownCase{"OverlongTwoBytes", "\xc2\xa0\xc1\x81", "$'\xc2\xa0\\xc1\\x81'", not_utf8},
        ShownCase{"OverlongThreeBytes", "\xe0\xa0\x80\xe0\x9f\xbf",
                  "$'\xe0\xa0\x80\\xe0\\x9f\\xbf'", not_utf8},
        ShownCase{"OverlongFourBytes", "\xf0\x90\x80\x80\xf0\x8f\xbf\xbf",
                  "$'\xf0\x90\x80\x80\\xf0\\x8f\\xbf\\xbf'", not_utf8},
        ShownCase{"SurrogatesBesideTheirNeighbours",
                  "\xed\x9f\xbf\xed\xa0\x80\xed\xbf\xbf\xee\x80\x80",
                  "$'\xed\x9f\xbf\\xed\\xa0\\x80\\xed\\xbf\\xbf\xee\x80\x80'", not_utf8},
        ShownCase{"LastCodePointAndOneMore", "\xf4\x8f\xbf\xbf\xf4\x90\x80\x80",
                  "$'\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80'", not_utf8},
        ShownCase{"LeadBytesF4AndAbove", "\xf4\x80\x80\x80\xf5\x80\x80\x80\xfb\xbf\xbf\xbf",
                  "$'\xf4\x80\x80\x80\\xf5\\x80\\x80\\x80\\xfb\\xbf\\xbf\\xbf'", not_utf8},
        // A continuation byte is 0x80 to 0xbf: after a lead byte, 0x7f and 0xc0 end the
        // character short.
        ShownCase{"ContinuationBytes", "\xc3\xbf\xc3\x7f\xc3\xc0\xc3\x80",
                  "$'\xc3\xbf\\xc3\\x7f\\xc3\\xc0\xc3\x80'", not_utf8},
        ShownCase{"LeadByteAtTheEnd", "\xc3\xa9\xf0\x9f\x98", "$'\xc3\xa9\\xf0\\x9f\\x98'",
                  not_utf8},
        // A character ends at its length: a continuation byte after it stands alone.
        ShownCase{"StrayContinuationAfterACharacter", "a\x80\xc3\xa9\xbf", "$'a\\x80\xc3\xa9\\xbf'",
                  not_utf8},

        // The controls end at U+009F, and a space is none.
        ShownCase{"C1FirstAndLast", "\xc2\x80\xc2\x9f\xc2\xa0", "$'\\xc2\\x80\\xc2\\x9f\xc2\xa0'"},
        ShownCase{"SpaceAsItIs", "a b", "'a b'"},
        ShownCase{"TildeBeforeDelete", "~\x7f", "$'~\\x7f'"},
        ShownCase{"ControlsBesideTheNamedOnes", "\x06\a\r\x0e", "$'\\x06\\a\\r\\x0e'"},

        // At the room's edge: filled exactly, and escapes that outgrow it by a few bytes. A C1
        // control is cut whole, though the escape of its first byte would fit.
        ShownCase{"FillsTheRoom", std::string(1024, 'x'), "'" + std::string(1024, 'x') + "'"},
        ShownCase{"OneByteOverTheRoom", std::string(1025, 'x'),
                  "'" + std::string(1024, 'x') + "'..."},
        ShownCase{"EscapesFillTheRoom", "'" + std::string(1022, 'x'),
                  "$'\\'" + std::string(1022, 'x') + "'"},
        ShownCase{"HexEscapeOutgrowsTheRoom", "\x01" + std::string(1018, 'x') + "\x01",
                  "$'\\x01" + std::string(1018, 'x') + "'..."},
        ShownCase{"C1ControlOutgrowsTheRoom", "\x01" + std::string(1016, 'x') + "\xc2\x85",
                  "$'\\x01" + std::string(1016, 'x') + "'..."},
        ShownCase{"CharacterOutgrowsTheEscapedRoom", "'" + std::string(1020, 'x') + "\U0001f600",
                  "$'\\'" + std::string(1020, 'x') + "'..."},
        // What is shown is always the argument's beginning: the cut is at the first character
        // that does not fit, also when one after it would.
        ShownCase{"CutBeforeACharacterThatWouldFit", "'" + std::string(1019, 'x') + "\x01y",
                  "$'\\'" + std::string(1019, 'x') + "'..."},
        // Each byte of an overlong form is escaped alone, so the cut may fall between them.
        ShownCase{"OverlongFormAtTheCut", "\x01" + std::string(1016, 'x') + "\xc1\xbf",
                  "$'\\x01" + std::string(1016, 'x') + "\\xc1'...", not_utf8},

        // The form is the whole argument's, also when what decides it lies past the cut.
        ShownCase{"LineFeedPastTheCut", std::string(1025, 'a') + "\n",
                  "$'" + std::string(1024, 'a') + "'..."},
        ShownCase{"LineFeedThatDoesNotFit", std::string(1023, 'a') + "\n",
                  "$'" + std::string(1023, 'a') + "'..."},
        ShownCase{"QuotePastTheCut", std::string(1025, 'a') + "'",
                  "$'" + std::string(1024, 'a') + "'..."},
        ShownCase{"LoneByteFarPastTheCut", std::string(3000, 'a') + "\xff",
                  "$'" + std::string(1024, 'a') + "'...", not_utf8}),
    RowName{});

// A program that carries other people's libraries, the static one and Windows', names them in
// lines of its own after the rest.
TEST(Version, IsTheProjectsOwn)
{
    const Outcome outcome = run("", {.args = {"--version"}});
    ASSERT_FALSE(outcome.timed_out);
    if (static_program() || windows_program) {
        EXPECT_TRUE(outcome.out.starts_with(version)) << outcome.out;
        EXPECT_GT(outcome.out.size(), version.size()) << "no library named";
    } else {
        EXPECT_EQ(outcome.out, version);
    }
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace quillmark_test
