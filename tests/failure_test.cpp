// Streams that cannot be read or written, on real descriptors: each failure is reported on
// standard error and in the exit status, never passed off as a dialogue that went well.

#include <gtest/gtest.h>

#include <csignal>

#include "cases.hpp"
#include "process.hpp"
#include "temp_file.hpp"

namespace quillmark_test {

// Rows live outside the unnamed namespace, where the printer of rows can find them.

struct FailureCase {
    const char* name;
    Input input;
    Output output;
    std::string err;
    std::string out;  // what standard output holds, when the test can see it
};

namespace {

const std::string read_error_folder = "quillmark: read error: Is a directory\n";
const std::string read_error_closed = "quillmark: read error: Bad file descriptor\n";
const std::string write_error_full = "quillmark: write error: No space left on device\n";
const std::string write_error_closed = "quillmark: write error: Bad file descriptor\n";
const std::string write_error_too_large = "quillmark: write error: File too large\n";

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, AreReportedOnceWithStatusOne)
{
    const FailureCase& row = GetParam();
    const Outcome outcome = run("alpha beta\n", {.input = row.input, .output = row.output});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, std::nullopt);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.out, row.out);
}

INSTANTIATE_TEST_SUITE_P(
    , Failures,
    ::testing::Values(
        FailureCase{"OutputOnAFullDevice", Piped{}, ToPath{"/dev/full"}, write_error_full, ""},
        FailureCase{"OutputClosed", Piped{}, Closed{}, write_error_closed, ""},
        FailureCase{"InputIsAFolder", FromPath{"/"}, Captured{}, read_error_folder,
                    dialogue_without_report()},
        FailureCase{"InputClosed", Closed{}, Captured{}, read_error_closed,
                    dialogue_without_report()},
        FailureCase{"FolderInputAndFullOutput", FromPath{"/"}, ToPath{"/dev/full"},
                    read_error_folder + write_error_full, ""},
        FailureCase{"InputAndOutputClosed", Closed{}, Closed{},
                    read_error_closed + write_error_closed, ""},
        // Each reason is that of its own failure, whichever stream fails first: here the
        // first read fails before the second prompt finds no room.
        FailureCase{"ReadErrorBeforeWriteError", FromPath{"/"}, SizeLimitedFile{greeting().size()},
                    read_error_folder + write_error_too_large, greeting()},
        // Both prompts go out whole and only the report finds no room: a program that checked
        // its output before the report alone would pass it off as a success.
        FailureCase{"ReportDoesNotFit", Piped{}, SizeLimitedFile{dialogue_without_report().size()},
                    write_error_too_large, dialogue_without_report()}),
    RowName{});

// Output that cannot be written does not stop the dialogue: it reads just as much as ever.
TEST(FailureDetails, UnwritableOutputStillTakesTheNamesFromTheInput)
{
    const TempFile file("alpha beta gamma\n");
    const Outcome outcome =
        run("", {.input = FromDescriptor{file.fd()}, .output = ToPath{"/dev/full"}});
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, write_error_full);
    EXPECT_EQ(file.rest(), "gamma\n");
}

// Like every Unix filter, the program ends by SIGPIPE when the reader of its output has gone.
TEST(FailureDetails, OutputPipeWithoutReaderEndsTheProgramBySigpipe)
{
    const Outcome outcome = run("alpha\nbeta\n", {.output = ReaderGone{}});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, SIGPIPE);
    EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace quillmark_test
