// The dialogue as it happens: what the program has written at each moment, and that it waits
// exactly where a user has yet to type and nowhere else.

#include <gtest/gtest.h>

#include <vector>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

// What is typed at one moment, and all the output there must be once the program waits again.
struct Step {
    std::string typed;
    std::string output;
};

struct WaitCase {
    const char* name;
    std::vector<Step> steps;
};

// Input that ends the dialogue on its own, sent while standard input stays open.
struct EarlyEndCase {
    const char* name;
    std::string input;
    bool close_input;
    std::string full_name;
};

namespace {

const std::string both_prompts = dialogue_without_report();

class Waits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Waits, ForEachNameThatIsStillToCome)
{
    QUILLMARK_SKIP_UNDER_WINE(
        "Wine waits for input in a read of its server's pipe, not of standard "
        "input, so the kernel cannot show the test that the program waits");
    QUILLMARK_SKIP_UNLESS_WAITS_SHOW();
    Process program;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("after typing \"" + step.typed + "\"");
        program.send(step.typed);
        EXPECT_EQ(program.await_input_wait(), step.output);
        ASSERT_TRUE(program.waiting()) << "the program did not wait for input";
    }
}

INSTANTIATE_TEST_SUITE_P(
    , Waits,
    ::testing::Values(
        WaitCase{"AtEachPrompt", {{"", greeting()}, {"alpha\n", both_prompts}}},
        WaitCase{"ThroughEmptyLinesWithoutANewPrompt",
                 {{"", greeting()}, {"\n\n  \n\t\n", greeting()}, {"alpha\n\n\n", both_prompts}}},
        WaitCase{"AfterTrailingBlanksBehindTheFirstName", {{"alpha   \n", both_prompts}}}),
    RowName{});

class EndsAtOnce : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(EndsAtOnce, WithoutWaitingForMoreInput)
{
    const EarlyEndCase& row = GetParam();
    Process program;
    program.await_output(greeting().size());
    program.send(row.input);
    if (row.close_input) {
        program.close_input();
    }
    const Outcome outcome = program.finish(Process::scaled(5s));
    EXPECT_FALSE(outcome.timed_out) << "the program waited for input it does not need";
    EXPECT_EQ(outcome.out, dialogue(row.full_name));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , EndsAtOnce,
    ::testing::Values(EarlyEndCase{"BothNamesOnOneLine", "alpha beta\n", false, "alpha beta"},
                      EarlyEndCase{"ThreeWordsOnOneLine", "alpha beta gamma", false, "alpha beta"},
                      EarlyEndCase{"BothNamesOnTheirLines", "alpha\nbeta\n", false, "alpha beta"},
                      EarlyEndCase{"InputClosedAtTheFirstPrompt", "", true, " "},
                      EarlyEndCase{"InputClosedAfterBlankLines", "\n \n", true, " "},
                      EarlyEndCase{"InputClosedAtTheLastPrompt", "alpha\n", true, "alpha "},
                      EarlyEndCase{"InputClosedInTheLastName", "alpha\nbet", true, "alpha bet"}),
    RowName{});

// On a terminal the line discipline echoes what is typed and turns each line feed written into
// a carriage return and a line feed.
const std::string first_screen = on_terminal(greeting());

TEST(Terminal, EchoesTheNamesOnThePromptLinesAndReportsAfterThem)
{
    QUILLMARK_SKIP_UNDER_WINE(wine_terminal);
    QUILLMARK_SKIP_UNLESS_WAITS_SHOW();
    Process program({.input = Terminal{}, .output = Terminal{}});
    EXPECT_EQ(program.await_output(first_screen.size()), first_screen);
    program.await_input_wait();
    EXPECT_TRUE(program.waiting());

    program.send("alpha\n");
    const std::string second_screen = first_screen + "alpha\r\n" + last_prompt();
    EXPECT_EQ(program.await_output(second_screen.size()), second_screen);
    program.await_input_wait();
    EXPECT_TRUE(program.waiting());

    program.send("beta\n");
    const Outcome outcome = program.finish();
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, second_screen + "beta\r\n" + on_terminal(report("alpha beta")));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

// The end of input typed at once (Ctrl-D at the start of a line) leaves both names empty.
TEST(Terminal, EndOfInputAtTheFirstPromptReportsNoName)
{
    QUILLMARK_SKIP_UNDER_WINE(wine_terminal);
    Process program({.input = Terminal{}, .output = Terminal{}});
    program.await_output(first_screen.size());
    program.close_input();
    const Outcome outcome = program.finish();
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, first_screen + on_terminal(last_prompt() + report(" ")));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

// Names typed on a terminal, the output on a pipe: the pipe gets the dialogue's own bytes, each
// line feed alone, whatever standard input is (on Windows too, where a console would get CR LF).
TEST(Terminal, AsInputLeavesAPipedOutputAsItIs)
{
    QUILLMARK_SKIP_UNLESS_WAITS_SHOW();
    Process program({.input = Terminal{}, .output = Captured{}});
    // Enter on a terminal sends a carriage return, which the line discipline, or Windows' console,
    // takes for the end of the line.
    // Typed once the program waits, as a user would: what is typed before Wine's console has
    // taken the terminal over is not read as typed.
    program.await_input_wait();
    ASSERT_TRUE(program.waiting());
    program.send("alpha\r");
    program.await_output(greeting().size() + last_prompt().size());
    program.send("beta\r");
    const Outcome outcome = program.finish();
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, dialogue("alpha beta"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace quillmark_test
