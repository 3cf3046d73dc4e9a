// Whole dialogues on a pipe: every byte of standard output, standard error and the exit status.

#include <gtest/gtest.h>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

// Feeds one input per row to the program and compares what it wrote and its exit status with what
// the row's two words should give. Each row pairs raw input with the expected full name, from
// which the test builds the whole expected output. The rows vary the white space, where the input
// ends and the bytes and length of the words.
struct DialogueCase {
    const char* name;
    // The viewed characters must outlive the row, as literals and namespace-scope strings do.
    std::string_view input;  // views, so that rows of megabytes are cheap to copy
    // The joining space stays when a word is missing: input "alpha" gives "alpha ", and empty
    // input gives " ".
    std::string_view full_name;
};

namespace {

using namespace std::string_view_literals;

class Dialogues : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogues, WritesTheWholeDialogueAndSucceeds)
{
    const DialogueCase& row = GetParam();
    const Outcome outcome = run(row.input);
    // A run that timed out stops here, as its output may be partial.
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, dialogue(row.full_name));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

// 4 << 20 is 4194304 bytes. It is defined before the strings built from it, since initialisation
// follows definition order within a file.
const std::string long_word(std::size_t{4} << 20, 'q');
const std::string long_word_line = long_word + "\nbeta\n";
const std::string long_word_full_name = long_word + " beta";
// Serves as both input and expected name, because one space already separates the words.
const std::string two_long_words = long_word + " " + long_word;

// Rows holding NUL bytes need the sv suffix: a view made from a plain literal would end at the
// first NUL, leaving "al".
INSTANTIATE_TEST_SUITE_P(
    , Dialogues,
    ::testing::Values(
        DialogueCase{"OneNameALine", "alpha\nbeta\n", "alpha beta"},
        DialogueCase{"BothOnOneLine", "alpha beta\n", "alpha beta"},
        DialogueCase{"ThreeWordsOnOneLine", "alpha beta gamma\n", "alpha beta"},
        DialogueCase{"TwoSpacesBetween", "alpha  beta\n", "alpha beta"},
        DialogueCase{"SpaceAndTabBetween", "alpha \tbeta\n", "alpha beta"},
        DialogueCase{"TabBetween", "alpha\tbeta\n", "alpha beta"},
        DialogueCase{"EveryKindOfWhiteSpace", "\t\v\f\r alpha\v\f\r\n\t beta\f\n", "alpha beta"},
        DialogueCase{"LeadingBlanksAndEmptyLines", "\n\n   alpha\n\n \n\tbeta\n", "alpha beta"},
        DialogueCase{"TrailingBlanks", "alpha   \nbeta \t \n", "alpha beta"},
        DialogueCase{"CarriageReturnLineFeed", "alpha\r\nbeta\r\n", "alpha beta"},
        DialogueCase{"EmptyInput", "", " "}, DialogueCase{"OnlyWhiteSpace", " \n\t\n\r\n", " "},
        DialogueCase{"EndRightAfterTheFirstWord", "alpha", "alpha "},
        DialogueCase{"EndAfterTheFirstLine", "alpha\n", "alpha "},
        DialogueCase{"EndAfterTheFirstLineAndBlanks", "alpha\n \n\t", "alpha "},
        DialogueCase{"NoFinalLineFeed", "alpha\nbeta", "alpha beta"},
        DialogueCase{"DigitsAndPunctuation", "O'Brien-2nd J.R.R.(3)\n", "O'Brien-2nd J.R.R.(3)"},
        DialogueCase{"Utf8Text", "Zo\xc3\xab \xe6\x9d\x8e\n", "Zo\xc3\xab \xe6\x9d\x8e"},
        DialogueCase{"BytesAboveAsciiAreNotWhiteSpace", "\xa0\x85x\xff \x80\n",
                     "\xa0\x85x\xff \x80"},
        DialogueCase{"NulBytesArePartOfAWord", "al\0pha\n\0beta\0\n"sv, "al\0pha \0beta\0"sv},
        // Not the end of input, as Ctrl-Z is to a Windows program reading in text mode.
        DialogueCase{"ControlZIsPartOfAWord", "al\x1apha\n\x1a\n", "al\x1apha \x1a"},
        DialogueCase{"WordOfFourMebibytes", long_word_line, long_word_full_name},
        DialogueCase{"TwoWordsOfFourMebibytesAndNoLineFeed", two_long_words, two_long_words}),
    RowName{});

}  // namespace
}  // namespace quillmark_test
