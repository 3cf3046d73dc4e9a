// Streams that cannot be read or written, on real descriptors: each failure is reported on
// standard error and in the exit status, never passed off as a dialogue that went well.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "cases.hpp"
#include "process.hpp"
#include "temp_file.hpp"

namespace quillmark_test {

struct FailureCase {
    const char* name;
    Input input;
    Output output;
    std::string err;
    std::string out;             // what standard output holds, when the test can see it
    std::string windows_err{};   // the reasons of a Windows build, where they are other
    const char* wine = nullptr;  // why Wine cannot set the row up, where it cannot
    bool line_buffered = false;  // C stdio's standard output line-buffered, as on a terminal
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

struct ErrorRoomCase {
    const char* name;
    std::vector<std::string> args;
    Output output;
    std::size_t room;  // what standard error, a non-blocking pipe, can take
    std::string err;
    int exit_status;
};

namespace {

const std::string read_error_directory = text::read_error("Is a directory");
const std::string read_error_closed = text::read_error("Bad file descriptor");
const std::string write_error_full = text::write_error("No space left on device");
const std::string write_error_closed = text::write_error("Bad file descriptor");
const std::string write_error_too_large = text::write_error("File too large");
const std::string write_error_again = text::write_error("Resource temporarily unavailable");
const std::string read_error_hung_up = text::read_error("Input/output error");

// Why Wine cannot set a row up as it is on Windows or Linux.
constexpr const char* wine_directory_input =
    "a directory cannot be standard input on Windows, and Wine fails the read with EINVAL";
constexpr const char* wine_file_size_limit =
    "Windows has no file-size limit, and under Wine RLIMIT_FSIZE falls on Wine's own files too";

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, AreReportedOnceWithStatusOne)
{
    const FailureCase& row = GetParam();
    QUILLMARK_SKIP_UNDER_WINE(row.wine);
    QUILLMARK_SKIP_FOREIGN(row.line_buffered
                               ? "stdbuf preloads this machine's library, which cannot reach it"
                               : nullptr);
    const Outcome outcome =
        run("alpha beta\n",
            {.input = row.input, .output = row.output, .line_buffered_output = row.line_buffered});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, std::nullopt);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, windows_program && !row.windows_err.empty() ? row.windows_err : row.err);
    EXPECT_EQ(outcome.out, row.out);
}

INSTANTIATE_TEST_SUITE_P(
    , Failures,
    ::testing::Values(
        FailureCase{"OutputOnAFullDevice", Piped{}, ToPath{"/dev/full"}, write_error_full, ""},
        FailureCase{"OutputClosed", Piped{}, Closed{}, write_error_closed, ""},
        FailureCase{.name = "InputIsADirectory",
                    .input = FromPath{"/"},
                    .output = Captured{},
                    .err = read_error_directory,
                    .out = dialogue_without_report(),
                    .wine = wine_directory_input},
        // Under Wine the closed descriptor reaches the program as a handle that is not valid.
        FailureCase{.name = "InputClosed",
                    .input = Closed{},
                    .output = Captured{},
                    .err = read_error_closed,
                    .out = dialogue_without_report(),
                    .windows_err = text::read_error("Invalid argument")},
        FailureCase{.name = "DirectoryInputAndFullOutput",
                    .input = FromPath{"/"},
                    .output = ToPath{"/dev/full"},
                    .err = read_error_directory + write_error_full,
                    .out = "",
                    .wine = wine_directory_input},
        // A reason longer than most is given whole.
        FailureCase{.name = "InputIsAnUnconnectedSocket",
                    .input = UnconnectedSocket{},
                    .output = Captured{},
                    .err = text::read_error("Transport endpoint is not connected"),
                    .out = dialogue_without_report(),
                    .wine = "Wine gives a Windows program a Linux socket as a Windows socket"},
        FailureCase{.name = "InputAndOutputClosed",
                    .input = Closed{},
                    .output = Closed{},
                    .err = read_error_closed + write_error_closed,
                    .out = "",
                    .wine = "Wine's own descriptors take the numbers of the closed streams"},
        // Each reason is that of its own failure, whichever stream fails first: here the
        // first read fails before the second prompt finds no room.
        FailureCase{.name = "ReadErrorBeforeWriteError",
                    .input = FromPath{"/"},
                    .output = SizeLimitedFile{greeting().size()},
                    .err = read_error_directory + write_error_too_large,
                    .out = greeting(),
                    .wine = wine_directory_input},
        // Both prompts go out whole and only the report finds no room: a program that checked
        // its output before the report alone would pass it off as a success.
        FailureCase{.name = "ReportDoesNotFit",
                    .input = Piped{},
                    .output = SizeLimitedFile{dialogue_without_report().size()},
                    .err = write_error_too_large,
                    .out = dialogue_without_report(),
                    .wine = wine_file_size_limit},
        // A line-buffered C stream that cannot write a line drops it and says it was written,
        // and only its error indicator tells: here the report is cut short, and here it is lost
        // from its lead on.
        FailureCase{.name = "LineBufferedReportCutShort",
                    .input = Piped{},
                    .output = SizeLimitedFile{100},
                    .err = write_error_too_large,
                    .out = dialogue("alpha beta").substr(0, 100),
                    .wine = wine_file_size_limit,
                    .line_buffered = true},
        // Through C stdio, as on libc++, a line-buffered output writes the banner's lines as
        // soon as they are given, before the prompt: a failure there is that write's, and ends
        // the output.
        FailureCase{.name = "LineBufferedBannerCutShort",
                    .input = Piped{},
                    .output = SizeLimitedFile{10},
                    .err = write_error_too_large,
                    .out = greeting().substr(0, 10),
                    .wine = wine_file_size_limit,
                    .line_buffered = true},
        FailureCase{.name = "LineBufferedBannersEmptyLineDoesNotFit",
                    .input = Piped{},
                    .output = SizeLimitedFile{greeting().find('\n') + 1},
                    .err = write_error_too_large,
                    .out = greeting().substr(0, greeting().find('\n') + 1),
                    .wine = wine_file_size_limit,
                    .line_buffered = true},
        FailureCase{.name = "LineBufferedReportDoesNotFit",
                    .input = Piped{},
                    .output = SizeLimitedFile{dialogue_without_report().size() + 3},
                    .err = write_error_too_large,
                    .out = dialogue_without_report() + "\n\n\n",
                    .wine = wine_file_size_limit,
                    .line_buffered = true}),
    RowName{});

// Many runs at once with their standard error on one file opened for appending, as with `2>>log`
// under `xargs -P` or `make -j`: each diagnostic is one line, written whole by one call.
TEST(Diagnostics, OfManyRunsOnOneLogAreEachALineWhole)
{
    // Each run under Wine is a Wine process of its own, too heavy to start by the hundred.
    const std::size_t runs = windows_program ? 16 : 400;
    const TempFile log("");
    std::vector<std::unique_ptr<Process>> programs;
    for (std::size_t started = 0; started < runs; ++started) {
        programs.push_back(std::make_unique<Process>(
            Options{.output = ToPath{"/dev/full"}, .error = AppendTo{log.path()}}));
    }
    // Each waits for its names; given them, all end and write at once.
    for (const auto& program : programs) {
        program->send("alpha beta\n");
        program->close_input();
    }
    for (const auto& program : programs) {
        const Outcome outcome = program->finish();
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.exit_status, 1);
    }
    std::string every_line;
    for (std::size_t line = 0; line < runs; ++line) {
        every_line += write_error_full;
    }
    EXPECT_TRUE(log.content() == every_line) << log.content().substr(0, 2000);
}

class ErrorRoom : public ::testing::TestWithParam<ErrorRoomCase> {};

// A pipe takes a write of up to PIPE_BUF bytes whole or not at all: so does the diagnostic reach
// a non-blocking standard error with too little room for it, or with room for it.
TEST_P(ErrorRoom, GetsTheWholeLineOrNothing)
{
    QUILLMARK_SKIP_UNDER_WINE("Windows pipes do not fail a write for want of room: Wine waits");
    const ErrorRoomCase& row = GetParam();
    const Outcome outcome =
        run("alpha beta\n", {.output = row.output, .error = FullPipe{row.room}, .args = row.args});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.exit_status, row.exit_status);
}

const std::string usage_error = text::unrecognized_option("'--frobnicate'");
// Room for the first of the usage message's two lines alone.
const std::size_t usage_first_line = usage_error.find('\n') + 1;

INSTANTIATE_TEST_SUITE_P(
    , ErrorRoom,
    ::testing::Values(
        ErrorRoomCase{"LessThanTheLine", {}, ToPath{"/dev/full"}, 30, "", 1},
        ErrorRoomCase{
            "JustTheLine", {}, ToPath{"/dev/full"}, write_error_full.size(), write_error_full, 1},
        ErrorRoomCase{"HelpLessThanTheLine", {"--help"}, ToPath{"/dev/full"}, 30, "", 1},
        ErrorRoomCase{"HelpJustTheLine",
                      {"--help"},
                      ToPath{"/dev/full"},
                      write_error_full.size(),
                      write_error_full,
                      1},
        ErrorRoomCase{
            "UsageLessThanTheMessage", {"--frobnicate"}, Captured{}, usage_first_line, "", 2},
        ErrorRoomCase{"UsageJustTheMessage",
                      {"--frobnicate"},
                      Captured{},
                      usage_error.size(),
                      usage_error,
                      2}),
    RowName{});

class BlockedOutput : public ::testing::TestWithParam<BlockedOutputCase> {};

// A write that failed is not tried again once the pipe has room, and nothing after it is written:
// the bytes that reach the pipe are those written before the failure, and then the diagnostic.
TEST_P(BlockedOutput, FailedWriteIsFinal)
{
    QUILLMARK_SKIP_UNDER_WINE("Windows pipes do not fail a write for want of room: Wine waits");
    QUILLMARK_SKIP_UNLESS_WAITS_SHOW();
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
                      // The banner goes out with the first prompt, in one write, so a reader of
                      // the pipe gets the greeting whole or nothing of it.
                      BlockedOutputCase{"RoomForTheBannerAlone", text::banner.size(), "",
                                        "alpha\nbeta\n", false, "", write_error_again},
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
    QUILLMARK_SKIP_UNDER_WINE(wine_terminal);
    QUILLMARK_SKIP_UNLESS_WAITS_SHOW();
    Process program({.input = Terminal{}, .output = Terminal{}, .ignore_hangup = true});
    const std::string first_screen = on_terminal(greeting());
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
    QUILLMARK_SKIP_UNDER_WINE(wine_terminal);
    QUILLMARK_SKIP_UNLESS_WAITS_SHOW();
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
// Windows has no SIGPIPE: there the write fails, and its C runtime's reason for a pipe that is
// being closed is EINVAL.
TEST(FailureDetails, OutputPipeWithoutReaderEndsTheProgram)
{
    const Outcome outcome = run("alpha\nbeta\n", {.output = ReaderGone{}});
    ASSERT_FALSE(outcome.timed_out);
    if (windows_program) {
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, text::write_error("Invalid argument"));
    } else {
        EXPECT_EQ(outcome.signal, SIGPIPE);
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
}  // namespace quillmark_test
