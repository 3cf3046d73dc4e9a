// The dialogue as it happens: what the program has written at each moment, and that it waits
// exactly where a user has yet to type and nowhere else.

#include <gtest/gtest.h>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

// Rows live outside the unnamed namespace, where the printer of rows can find them.

// Input that ends the dialogue on its own, sent while standard input stays open.
struct EarlyEndCase {
    const char* name;
    std::string input;
    bool close_input;
    std::string full_name;
};

namespace {

const std::string last_prompt = "Please enter your last name: ";

// Long enough for a program that should not be waiting to have written something.
Duration settle()
{
    return Process::scaled(300ms);
}

TEST(Interaction, PromptsForEachNameAndWaitsForIt)
{
    Process program;
    EXPECT_EQ(program.await_output(greeting().size()), greeting());
    EXPECT_EQ(program.output_during(settle()), "");
    EXPECT_FALSE(program.has_exited());

    program.send("alpha\n");
    EXPECT_EQ(program.await_output(greeting().size() + last_prompt.size()),
              greeting() + last_prompt);
    EXPECT_EQ(program.output_during(settle()), "");
    EXPECT_FALSE(program.has_exited());

    program.send("beta\n");
    const Outcome outcome = program.finish();
    EXPECT_FALSE(outcome.timed_out) << "the program waited after the last name";
    EXPECT_EQ(outcome.out, dialogue("alpha beta"));
    EXPECT_EQ(outcome.exit_status, 0);
}

TEST(Interaction, EmptyLinesDoNotRepeatThePrompt)
{
    Process program;
    program.await_output(greeting().size());
    program.send("\n\n  \n\t\n");
    EXPECT_EQ(program.output_during(settle()), "");
    program.send("alpha\n\n\n");
    EXPECT_EQ(program.await_output(greeting().size() + last_prompt.size()),
              greeting() + last_prompt);
    EXPECT_EQ(program.output_during(settle()), "");
    EXPECT_FALSE(program.has_exited());
}

TEST(Interaction, TrailingBlanksAfterTheFirstNameLeaveTheProgramWaiting)
{
    Process program;
    program.send("alpha   \n");
    EXPECT_EQ(program.await_output(greeting().size() + last_prompt.size()),
              greeting() + last_prompt);
    EXPECT_EQ(program.output_during(settle()), "");
    EXPECT_FALSE(program.has_exited());
}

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
TEST(Terminal, EchoesTheNamesOnThePromptLinesAndReportsAfterThem)
{
    Process program({.terminal = true});
    const std::string first_screen =
        "Welcome to Quillmark Part 1!\r\n\r\nPlease enter your first name: ";
    EXPECT_EQ(program.await_output(first_screen.size()), first_screen);

    program.send("alpha\n");
    const std::string second_screen = first_screen + "alpha\r\n" + last_prompt;
    EXPECT_EQ(program.await_output(second_screen.size()), second_screen);
    EXPECT_EQ(program.output_during(settle()), "");

    program.send("beta\n");
    const Outcome outcome = program.finish();
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, second_screen + "beta\r\n\r\n\r\n\r\nYour name is: alpha beta\r\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace quillmark_test
