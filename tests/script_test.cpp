// The program as a part of a script: what it leaves of a shared input for the next command, and
// that its environment changes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "cases.hpp"
#include "process.hpp"
#include "temp_file.hpp"

namespace quillmark_test {

struct LeftoverCase {
    const char* name;
    std::string_view input;
    std::string_view rest;  // what the next reader of the same file gets
    Output output = Captured{};
    int exit_status = 0;
    std::string err{};
};

struct EnvironmentCase {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> args{};
};

namespace {

using namespace std::string_view_literals;

class SeekableInput : public ::testing::TestWithParam<LeftoverCase> {};

// As in `(quillmark >/dev/null; cat) < file`: the program and the next command share one open
// file, so the next one reads on from wherever the program left the offset.
TEST_P(SeekableInput, KeepsWhatTheDialogueDidNotTake)
{
    const LeftoverCase& row = GetParam();
    const TempFile file(row.input);
    const Outcome outcome = run("", {.input = FromDescriptor{file.fd()}, .output = row.output});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_status, row.exit_status);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(file.rest(), row.rest);
}

const std::string many_lines = [] {
    std::string text;
    for (int line = 0; line < 50000; ++line) {
        text += "line " + std::to_string(line) + " of what follows\n";
    }
    return text;
}();
const std::string names_then_lines = "alpha beta\n" + many_lines;
const std::string long_name(300000, 'n');
const std::string long_names_then_rest = long_name + "\n" + long_name + "\nrest\n";

INSTANTIATE_TEST_SUITE_P(
    , SeekableInput,
    ::testing::Values(
        LeftoverCase{"LinesAfterTheNames", "alpha\nbeta\nnext line\nand more\n",
                     "next line\nand more\n"},
        LeftoverCase{"WordsAfterTheNames", "alpha beta gamma delta\n", "gamma delta\n"},
        LeftoverCase{"CarriageReturnIsTheDiscardedCharacter", "alpha\r\nbeta\r\nnext\r\n",
                     "\nnext\r\n"},
        LeftoverCase{"BlankLinesAfterTheNames", "alpha\nbeta\n\n\n", "\n\n"},
        LeftoverCase{"NothingAfterTheNames", "alpha\nbeta\n", ""},
        LeftoverCase{"InputEndsInTheLastName", "alpha\nbeta", ""},
        LeftoverCase{"InputEndsEarly", "alpha\n\n", ""},
        LeftoverCase{"MegabytesAfterTheNames", names_then_lines, many_lines},
        LeftoverCase{"LongNamesBeforeTheRest", long_names_then_rest, "rest\n"},
        LeftoverCase{"NulBytesInTheRest", "alpha beta\n\0rest\0"sv, "\0rest\0"sv},
        // Output that cannot be written does not stop the dialogue reading.
        LeftoverCase{"OutputOnAFullDevice", "alpha beta gamma\n", "gamma\n", ToPath{"/dev/full"}, 1,
                     text::write_error("No space left on device")}),
    RowName{});

class Environment : public ::testing::TestWithParam<EnvironmentCase> {};

// The same command line gives the same run in the environment of the row as in the suite's own.
TEST_P(Environment, ChangesNothing)
{
    const EnvironmentCase& row = GetParam();
    const Outcome usual = run("alpha\nbeta\n", {.args = row.args});
    const Outcome outcome =
        run("alpha\nbeta\n", {.args = row.args, .environment = row.environment});
    ASSERT_FALSE(usual.timed_out);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, usual.out);
    EXPECT_EQ(outcome.err, usual.err);
    EXPECT_EQ(outcome.exit_status, usual.exit_status);
}

INSTANTIATE_TEST_SUITE_P(
    , Environment,
    ::testing::Values(
        EnvironmentCase{"Empty", {}},
        // Under POSIX's rules, as GNU getopt takes them with POSIXLY_CORRECT, the
        // options would end at the operand, and --help would be a second operand.
        EnvironmentCase{"PosixlyCorrect", {"POSIXLY_CORRECT=1", "TERM=dumb"}, {"alpha", "--help"}}),
    RowName{});

// A program that took the environment's locale would have the C library translate its reasons;
// this one keeps the C locale, so its diagnostics read the same everywhere. The German locale
// is built with the tests where the system has localedef, and the C library's German texts come
// with Debian's libc-l10n.
TEST(Locale, ForeignLocaleLeavesTheDiagnosticsAlone)
{
    QUILLMARK_SKIP_UNDER_WINE(
        "a Windows program takes no locale from LC_ALL, so the row cannot fail");
    const std::string locale_dir = QUILLMARK_TEST_LOCALE_DIR;
    const char* const texts = QUILLMARK_TEST_LOCALE_TEXTS;
    // Where checks are required, the build has made sure of both.
    if (!std::filesystem::exists(locale_dir + "/de_DE.UTF-8/LC_CTYPE") ||
        !std::filesystem::exists(texts)) {
        GTEST_SKIP() << "no German locale in " << locale_dir << " or no " << texts;
    }
    const Outcome outcome = run("", {.input = FromPath{"/"},
                                     .environment = std::vector<std::string>{
                                         "LOCPATH=" + locale_dir, "LC_ALL=de_DE.UTF-8"}});
    EXPECT_EQ(outcome.err, text::read_error("Is a directory"));
    EXPECT_EQ(outcome.exit_status, 1);
}

}  // namespace
}  // namespace quillmark_test
