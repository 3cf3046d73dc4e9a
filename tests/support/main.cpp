// The suite's entry: GoogleTest takes its own flags, and what is left of the command line is the
// launcher that the program under test runs under, a program and its arguments as they stand:
//   quillmark-tests [--gtest_...] [LAUNCHER [ARGUMENT...]]

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "process.hpp"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::span<char*> rest(argv + 1, static_cast<std::size_t>(argc - 1));
    quillmark_test::set_launcher({rest.begin(), rest.end()});
    return RUN_ALL_TESTS();
}
