// Streams that cannot be read or written, on real descriptors: each failure is reported on
// standard error and in the exit status, never passed off as a dialogue that went well.

#include <gtest/gtest.h>

#include <csignal>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

struct FailureCase {
    const char* name;
    Input input;
    Output output;
    std::string err;
    std::string out;  // what standard output holds, when the test can see it
};

// Standard output on a pipe that cannot take the next prompt until the program waits for input.
struct BlockedOutputCase {
    const char* name;
    std::size_t room;         // what the pipe can take before the program waits
    std::string typed_ahead;  // input sent before the program waits
    std::string typed_after;  // input sent once the pipe has been emptied
    bool one_stream;          // standard error on the same pipe
    std::string out;          // all the pipe gets from the program, in order
    std::string err;
};

namespace {

const std::string read_error_directory = "quillmark: read error: Is a directory\n";
const std::string read_error_closed = "quillmark: read error: Bad file descriptor\n";
const std::string write_error_full = "quillmark: write error: No space left on device\n";
const std::string write_error_closed = "quillmark: write error: Bad file descriptor\n";
const std::string write_error_too_large = "quillmark: write error: File too large\n";
const std::string write_error_again = "quillmark: write error: Resource temporarily unavailable\n";
const std::string read_error_hung_up = "quillmark: read error: Input/output error\n";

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
        FailureCase{"InputIsADirectory", FromPath{"/"}, Captured{}, read_error_directory,
                    dialogue_without_report()},
        FailureCase{"InputClosed", Closed{}, Captured{}, read_error_closed,
                    dialogue_without_report()},
        FailureCase{"DirectoryInputAndFullOutput", FromPath{"/"}, ToPath{"/dev/full"},
                    read_error_directory + write_error_full, ""},
        FailureCase{"InputAndOutputClosed", Closed{}, Closed{},
                    read_error_closed + write_error_closed, ""},
        // Each reason is that of its own failure, whichever stream fails first: here the
        // first read fails before the second prompt finds no room.
        FailureCase{"ReadErrorBeforeWriteError", FromPath{"/"}, SizeLimitedFile{greeting().size()},
                    read_error_directory + write_error_too_large, greeting()},
        // Both prompts go out whole and only the report finds no room: a program that checked
        // its output before the report alone would pass it off as a success.
        FailureCase{"ReportDoesNotFit", Piped{}, SizeLimitedFile{dialogue_without_report().size()},
                    write_error_too_large, dialogue_without_report()}),
    RowName{});

class BlockedOutput : public ::testing::TestWithParam<BlockedOutputCase> {};

// A write that failed is not tried again once the pipe has room, and nothing after it is written:
// the bytes that reach the pipe are those written before the failure, and then the diagnostic.
TEST_P(BlockedOutput, FailedWriteIsFinal)
{
    const BlockedOutputCase& row = GetParam();
    Process program({.output = FullPipe{row.room}, .error_to_output = row.one_stream});
    program.send(row.typed_ahead);
    program.await_input_wait();
    ASSERT_TRUE(program.waiting()) << "the program did not wait for input";
    program.drain_output();
    program.send(row.typed_after);
    program.close_input();
    const Outcome outcome = program.finish();
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    , BlockedOutput,
    ::testing::Values(BlockedOutputCase{"FullAtTheFirstPrompt", 0, "", "alpha\nbeta\n", false, "",
                                        write_error_again},
                      BlockedOutputCase{"FullAtTheLastPrompt", greeting().size(), "alpha\n",
                                        "beta\n", false, greeting(), write_error_again},
                      BlockedOutputCase{"FullAtTheLastPromptWithErrorsOnTheSamePipe",
                                        greeting().size(), "alpha\n", "beta\n", true,
                                        greeting() + write_error_again, ""}),
    RowName{});

// A terminal that hangs up while the program waits for the last name, with SIGHUP ignored as
// under nohup: the read fails, and the name before it is not reported.
TEST(HangUp, AfterTheFirstNameIsAReadError)
{
    Process program({.input = Terminal{}, .output = Terminal{}, .ignore_hangup = true});
    const std::string first_screen =
        "Welcome to Quillmark Part 1!\r\n\r\nPlease enter your first name: ";
    const std::string screen = first_screen + "alpha\r\n" + last_prompt();
    program.await_output(first_screen.size());
    program.send("alpha\n");
    program.await_output(screen.size());
    program.await_input_wait();
    ASSERT_TRUE(program.waiting());
    program.hang_up();
    const Outcome outcome = program.finish();
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, screen);
    EXPECT_EQ(outcome.err, read_error_hung_up);
    EXPECT_EQ(outcome.exit_status, 1);
}

// The same with an output that could not take the last prompt: each failure with its own reason.
TEST(HangUp, AfterAFailedWriteGivesBothReasons)
{
    Process program(
        {.input = Terminal{}, .output = SizeLimitedFile{greeting().size()}, .ignore_hangup = true});
    program.send("alpha\n");
    // The terminal echoes a line once the program's read has been woken for it.
    program.await_screen("alpha\r\n");
    program.await_input_wait();
    ASSERT_TRUE(program.waiting());
    program.hang_up();
    const Outcome outcome = program.finish();
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, greeting());
    EXPECT_EQ(outcome.err, read_error_hung_up + write_error_too_large);
    EXPECT_EQ(outcome.exit_status, 1);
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
