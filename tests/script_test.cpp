// The program as a part of a script: what it leaves of a shared input for the next command, and
// that its arguments and environment change nothing.

#include <gtest/gtest.h>

#include "cases.hpp"
#include "process.hpp"
#include "temp_file.hpp"

namespace quillmark_test {

// Rows live outside the unnamed namespace, where the printer of rows can find them.

struct LeftoverCase {
    const char* name;
    std::string_view input;
    std::string_view rest;  // what the next reader of the same file gets
};

struct InvocationCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> environment;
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
    const Outcome outcome = run("", {.input = FromDescriptor{file.fd()}});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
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
    ::testing::Values(LeftoverCase{"LinesAfterTheNames", "alpha\nbeta\nnext line\nand more\n",
                                   "next line\nand more\n"},
                      LeftoverCase{"WordsAfterTheNames", "alpha beta gamma delta\n",
                                   "gamma delta\n"},
                      LeftoverCase{"CarriageReturnIsTheDiscardedCharacter",
                                   "alpha\r\nbeta\r\nnext\r\n", "\nnext\r\n"},
                      LeftoverCase{"BlankLinesAfterTheNames", "alpha\nbeta\n\n\n", "\n\n"},
                      LeftoverCase{"NothingAfterTheNames", "alpha\nbeta\n", ""},
                      LeftoverCase{"InputEndsInTheLastName", "alpha\nbeta", ""},
                      LeftoverCase{"InputEndsEarly", "alpha\n\n", ""},
                      LeftoverCase{"MegabytesAfterTheNames", names_then_lines, many_lines},
                      LeftoverCase{"LongNamesBeforeTheRest", long_names_then_rest, "rest\n"},
                      LeftoverCase{"NulBytesInTheRest", "alpha beta\n\0rest\0"sv, "\0rest\0"sv}),
    RowName{});

class Invocation : public ::testing::TestWithParam<InvocationCase> {};

TEST_P(Invocation, ChangesNothing)
{
    const InvocationCase& row = GetParam();
    const Outcome outcome =
        run("alpha\nbeta\n", {.args = row.args, .environment = row.environment});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, dialogue("alpha beta"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , Invocation,
    ::testing::Values(
        InvocationCase{"HelpOption", {"--help"}, std::nullopt},
        InvocationCase{"VersionOption", {"--version"}, std::nullopt},
        InvocationCase{"NamesAsArguments", {"gamma", "delta"}, std::nullopt},
        InvocationCase{"DashAndEmptyArgument", {"-", "", "--"}, std::nullopt},
        InvocationCase{"EmptyEnvironment", {}, std::vector<std::string>{}},
        InvocationCase{"ForeignLocale",
                       {},
                       std::vector<std::string>{"LC_ALL=de_DE.UTF-8", "LANG=tr_TR.UTF-8"}},
        InvocationCase{
            "PosixlyCorrect", {"-x"}, std::vector<std::string>{"POSIXLY_CORRECT=1", "TERM=dumb"}}),
    RowName{});

}  // namespace
}  // namespace quillmark_test
