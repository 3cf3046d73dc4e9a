// Tables of cases: every row carries a `name`, which names its test and stands for the row in
// GoogleTest's messages (a row may hold megabytes of input). A suite declares its row types in
// namespace quillmark_test itself, outside its unnamed namespace, where argument-dependent lookup
// finds the PrintTo below.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>

#include "process.hpp"

namespace quillmark_test {

template <typename Row>
concept NamedRow = std::is_same_v<decltype(Row::name), const char*>;

struct RowName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& param) const
    {
        return param.param.name;
    }
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// Wine runs a program on a pseudo-terminal in a console of its own, which draws the screen.
inline constexpr const char* wine_terminal =
    "Wine runs a program on a terminal in a console of its own";

}  // namespace quillmark_test

// In a test body: skips the test, saying why, when the program under test is a Windows build and
// Wine cannot set the case up as Windows or Linux would; a null reason skips nothing. Every case
// left out so names its reason in the test's output.
#define QUILLMARK_SKIP_UNDER_WINE(reason)                            \
    if (const char* const wine_reason = (reason);                    \
        ::quillmark_test::windows_program && wine_reason != nullptr) \
    GTEST_SKIP() << "not set up faithfully under Wine: " << wine_reason

// The same for any program of another system, Windows under Wine or another architecture under
// qemu-user: what the test would set up on this machine's side does not reach the program.
#define QUILLMARK_SKIP_FOREIGN(reason)                                  \
    if (const char* const foreign_reason = (reason);                    \
        ::quillmark_test::foreign_program && foreign_reason != nullptr) \
    GTEST_SKIP() << "not set up faithfully for another system's program: " << foreign_reason

// The same where this machine cannot show the suite that the program waits for input.
#define QUILLMARK_SKIP_UNLESS_WAITS_SHOW()                                        \
    if (const char* const unseen_reason = ::quillmark_test::input_waits_unseen(); \
        unseen_reason != nullptr)                                                 \
    GTEST_SKIP() << unseen_reason
