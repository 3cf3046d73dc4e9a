// The texts the program writes, dialogue and diagnostics, as the suite expects them: its one copy,
// which the benchmark's reference program and the package checks (tests/dialogue.sh reads this
// file) take too. The README and the manual show them in their example sessions, which tests
// hold against the program (documents_test.cpp).
#pragma once

#include <string>
#include <string_view>

namespace quillmark_test::text {

inline constexpr std::string_view banner = "Welcome to Quillmark Part 1!\n\n";
inline constexpr std::string_view first_prompt = "Please enter your first name: ";
inline constexpr std::string_view last_prompt = "Please enter your last name: ";
// Before the full name, which a line feed ends.
inline constexpr std::string_view report = "\n\n\nYour name is: ";

// --help's text, whole: the options, and the exit statuses, which the suite holds the program to.
inline constexpr std::string_view help =
    "Usage: quillmark [OPTION]...\n"
    "Greet the user, ask for a first and a last name on standard input, and print\n"
    "the full name back on standard output.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "With no option, run the dialogue. Exit status: 0 if it ran to its end, 1 if\n"
    "input, output or memory failed, 2 for a wrong command line.\n"
    "Full documentation: man quillmark\n";

// The diagnostics on standard error, each with its line feed. A reason is the system's text for
// the error; a refused argument is given as the program shows it, between its quotes.
inline std::string read_error(std::string_view reason)
{
    return "quillmark: read error: " + std::string(reason) + "\n";
}
inline std::string write_error(std::string_view reason)
{
    return "quillmark: write error: " + std::string(reason) + "\n";
}
inline constexpr std::string_view out_of_memory = "quillmark: out of memory\n";
inline constexpr std::string_view try_help = "Try 'quillmark --help' for more information.\n";
inline std::string unrecognized_option(std::string_view shown)
{
    return "quillmark: unrecognized option " + std::string(shown) + "\n" + std::string(try_help);
}
inline std::string extra_operand(std::string_view shown)
{
    return "quillmark: extra operand " + std::string(shown) + "\n" + std::string(try_help);
}

}  // namespace quillmark_test::text
