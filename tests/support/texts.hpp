// The dialogue's texts as the program writes them: the one copy that the suite, the benchmark's
// reference program and the package checks (tests/dialogue.sh reads this file) hold them in.
#pragma once

#include <string_view>

namespace quillmark_test::text {

inline constexpr std::string_view banner = "Welcome to Quillmark Part 1!\n\n";
inline constexpr std::string_view first_prompt = "Please enter your first name: ";
inline constexpr std::string_view last_prompt = "Please enter your last name: ";
// Before the full name, which a line feed ends.
inline constexpr std::string_view report = "\n\n\nYour name is: ";

}  // namespace quillmark_test::text
