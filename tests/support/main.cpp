// The suite's entry: GoogleTest takes its own flags; then --static-program=PATH makes the suite
// drive that statically linked program instead of the build's own, and what is left of the
// command line is the launcher that the program runs under, a program and its arguments as they
// stand:
//   quillmark-tests [--gtest_...] [--static-program=PATH] [LAUNCHER [ARGUMENT...]]

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::span<char*> rest(argv + 1, static_cast<std::size_t>(argc - 1));
    constexpr std::string_view static_option = "--static-program=";
    if (!rest.empty() && std::string_view(rest.front()).starts_with(static_option)) {
        quillmark_test::set_static_program(
            std::string_view(rest.front()).substr(static_option.size()));
        rest = rest.subspan(1);
    }
    quillmark_test::set_launcher({rest.begin(), rest.end()});
    return RUN_ALL_TESTS();
}
